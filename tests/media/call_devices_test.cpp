// A running call follows its audio devices: real PulseAudio null sinks, two media sessions on
// loopback. The caller captures a 600 Hz or an 800 Hz sine (played into a null sink, captured from
// its monitor) and plays to a null sink of its own; the callee sends a 440 Hz test tone and plays to
// another null sink.

#include "media/audio_device_monitor.h"
#include "media/webrtc_media_session.h"
#include "support/pulse_audio.h"
#include "support/tone_meter.h"
#include "support/wait.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace merrow;
using namespace merrow::media;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Every test talks to the same server instance, so modules and defaults changed through here
// outlive a test unless TearDown undoes them.
std::optional<QString> pactl(const QStringList &arguments)
{
    return PulseAudioServer::instance().pactl(arguments);
}

// Rows of `pactl list short <what>`, split into their tab-separated columns.
QList<QStringList> shortList(const QString &what)
{
    QList<QStringList> rows;
    const auto text = pactl({QStringLiteral("list"), QStringLiteral("short"), what});
    // A command that failed counts as empty output and gives no rows, so callers that poll simply
    // try again.
    for (const QString &line : text.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

// The sink (source) each playback (recording) stream is on, by name.
QStringList devicesOfStreams(const QString &streams, const QString &devices)
{
    // Joins two listings: devices give index and name, streams give the index of their device in
    // the second column. With a sink row "3 call_sink" and a stream row "7 3", the result is
    // call_sink. A stream whose device is not in the first listing stays in the result as "?", so
    // it still counts as a stream and spoils a comparison. Sorting makes the result independent of
    // the server's order.
    QMap<QString, QString> names;
    for (const auto &row : shortList(devices))
        names.insert(row.value(0), row.value(1));
    QStringList result;
    for (const auto &row : shortList(streams))
        result.append(names.value(row.value(1), QStringLiteral("?")));
    result.sort();
    return result;
}

// Playback streams of the calls; the sines play into sinks of their own.
QStringList playbackSinks()
{
    QStringList sinks = devicesOfStreams(QStringLiteral("sink-inputs"), QStringLiteral("sinks"));
    sinks.removeIf([](const QString &name) { return name.startsWith(QLatin1String("sine_")); });
    return sinks;
}

// Recording streams of the calls; the recorders below listen on the monitors of the sinks the call
// plays to.
QStringList captureSources()
{
    QStringList sources = devicesOfStreams(QStringLiteral("source-outputs"), QStringLiteral("sources"));
    // The names are matched exactly. A SinkRecorder on any other sink is taken for a capture
    // stream of the call, so streamsAre() must not run while one is open there.
    sources.removeIf([](const QString &name) {
        return QStringList{QStringLiteral("ci_sink.monitor"), QStringLiteral("call_sink.monitor")}.contains(name);
    });
    return sources;
}

// PulseAudio names the monitor source of a sink after the sink, with ".monitor" appended.
const QString k600 = QStringLiteral("sine_600.monitor");
const QString k800 = QStringLiteral("sine_800.monitor");

// Where the streams are, for failure messages.
std::string streams()
{
    // Asks the server again when called. Behind a failed assertion it therefore shows the streams
    // after the wait ran out, not those of the last comparison.
    return ("playing to " + playbackSinks().join(QLatin1Char(',')) + ", recording from "
            + captureSources().join(QLatin1Char(',')))
        .toStdString();
}

// Records what a sink plays (through its monitor source) and counts the 100 ms stretches that
// carry a tone near `hz`.
class SinkRecorder {
public:
    // The format asked of parec is the one read() computes with: mono, 16 bits, 48000 samples a
    // second. Changing the rate or the channels here means changing the frame count and the
    // frequency formula there.
    SinkRecorder(const QString &sink, double hz) : m_hz(hz)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                         QStringLiteral("--rate=48000"), QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    }
    ~SinkRecorder()
    {
        // The process is ended and waited for here, so its recording stream does not linger into
        // the checks that follow.
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    // Only stretches heard after the call count, so a tone from before a device switch proves
    // nothing. Five stretches are half a second of tone, not necessarily without gaps. The counter
    // grows only through the process's signal, so the wait has to keep events running.
    bool hearsTone(int count = 5, std::chrono::milliseconds limit = 8000ms)
    {
        const int start = m_toneChunks;
        return waitUntil([&] { return m_toneChunks >= start + count; }, limit);
    }

private:
    void read()
    {
        // Output arrives in pieces of any size; what does not fill a stretch stays in m_pending
        // and is completed by the next read.
        m_pending += m_process.readAllStandardOutput();
        // 4800 frames at 48000 a second are 100 ms, or 9600 bytes at two bytes each.
        constexpr int frames = 4800;
        while (m_pending.size() >= frames * 2) {
            const auto *samples = reinterpret_cast<const qint16 *>(m_pending.constData());
            double energy = 0;
            int crossings = 0;
            for (int i = 0; i < frames; ++i) {
                energy += double(samples[i]) * samples[i];
                // Counts changes of sign between neighbouring samples; a sine has two in each
                // period.
                if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
                    ++crossings;
            }
            // A 440 Hz tone changes sign about 88 times in 100 ms, and 88 / 2 / 0.1 gives 440
            // again.
            const double hz = crossings / 2.0 / 0.1;
            // The level, a root mean square above 500, keeps silence and faint noise out. The 15 %
            // around 440 Hz reach from 374 to 506 Hz, so neither the 600 Hz nor the 800 Hz sine
            // passes for the callee's tone.
            if (std::sqrt(energy / frames) > 500 && std::abs(hz - m_hz) < m_hz * 0.15)
                ++m_toneChunks;
            m_pending.remove(0, frames * 2);
        }
    }

    double m_hz;
    QProcess m_process;
    QByteArray m_pending;
    int m_toneChunks = 0;
};

// Each test starts with a call already running: the caller sends the 600 Hz sine and hears 440 Hz
// from the callee. Tests then take devices away or select others, and check both where the server
// says the streams are and which tone really arrives.
class CallDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PULSE_AUDIO();
        // The null sinks come before the sines, since each sine module names the sink it plays
        // into. The keys given to load() are the ones tests later use to unload a single module.
        for (const QString &sink : {QStringLiteral("call_sink"), QStringLiteral("far_sink"), QStringLiteral("sine_600"),
                                    QStringLiteral("sine_800")})
            ASSERT_TRUE(load(sink, {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink}));
        for (const QString &hz : {QStringLiteral("600"), QStringLiteral("800")})
            ASSERT_TRUE(load(
                QStringLiteral("tone_") + hz,
                {QStringLiteral("module-sine"), QStringLiteral("sink=sine_") + hz, QStringLiteral("frequency=") + hz}));

        // One monitor for each end, so that selecting a device for the caller leaves the callee
        // alone. Both must list the devices before the sessions are created, which name them by
        // id.
        callerDevices = std::make_unique<AudioDeviceMonitor>();
        calleeDevices = std::make_unique<AudioDeviceMonitor>();
        for (auto *monitor : {callerDevices.get(), calleeDevices.get()})
            ASSERT_TRUE(lists(*monitor, {QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k600, k800}));

        MediaOptions callerOptions;
        callerOptions.inputDeviceId = k600;
        callerOptions.outputDeviceId = QStringLiteral("call_sink");
        callerOptions.addLoopbackCandidates = true;
        WebRtcMediaConfig callerConfig;
        callerConfig.devices = callerDevices.get();
        caller = std::make_unique<WebRtcMediaSession>(callerOptions, callerConfig);

        MediaOptions calleeOptions;
        // The callee makes its tone itself and records from no device, which is why the tests
        // expect a single capture stream, the caller's.
        calleeOptions.useTestSource = true;
        calleeOptions.testToneFrequency = 440;
        calleeOptions.outputDeviceId = QStringLiteral("far_sink");
        calleeOptions.addLoopbackCandidates = true;
        WebRtcMediaConfig calleeConfig;
        calleeConfig.devices = calleeDevices.get();
        callee = std::make_unique<WebRtcMediaSession>(calleeOptions, calleeConfig);

        // Connected before the offer is made, so a failure during setup is kept as well. TearDown
        // fails the test if anything was collected.
        for (auto *session : {caller.get(), callee.get()})
            QObject::connect(session, &MediaSession::failed, [this](const QString &reason) { failures += reason; });
        // Each get() finishes its step before the next, as the answer needs the offer and the
        // caller needs the answer.
        const QString offer = startTask(caller->createOffer()).get();
        const QString answer = startTask(callee->createAnswer(offer)).get();
        startTask(caller->setRemoteAnswer(answer)).get();
        atCaller.expectedHz = 440;
        at600.expectedHz = 600;
        at800.expectedHz = 800;
        ASSERT_TRUE(atCaller.attach(*caller));
        // Two meters listen to the same session, each for its own tone, which tells from which
        // source the caller is capturing.
        ASSERT_TRUE(at600.attach(*callee));
        ASSERT_TRUE(at800.attach(*callee));

        // Fixes the starting point, so that a later move is due to the test and not to a stream
        // still settling in.
        ASSERT_TRUE(streamsAre({QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k600})) << streams();
        ASSERT_TRUE(at600.receivesTone());
    }

    void TearDown() override
    {
        // The sessions were given plain pointers to the monitors, so they go first and the
        // monitors only after the pipelines have ended. The modules are unloaded last, when no
        // stream of the calls should need them.
        caller.reset();
        callee.reset();
        EXPECT_TRUE(waitUntil([] { return WebRtcMediaSession::livePipelines() == 0; }, 5000ms));
        // Nothing of the calls keeps playing or recording.
        EXPECT_TRUE(streamsAre({}, {})) << streams();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char(' ')).toStdString();
        callerDevices.reset();
        calleeDevices.reset();
        for (const QString &module : std::as_const(modules))
            pactl({QStringLiteral("unload-module"), module});
        // Some tests make sine_800.monitor the default source, and the server is shared, so the
        // next test would inherit it.
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("ci_sink")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("ci_source")});
    }

    bool load(const QString &key, const QStringList &arguments)
    {
        // pactl answers load-module with the index of the new module, which is what unload-module
        // takes. Loading again under a key still in use would overwrite the index and leave the
        // older module out of TearDown's reach.
        const auto module = pactl(QStringList{QStringLiteral("load-module")} + arguments);
        if (module)
            modules.insert(key, *module);
        return module.has_value();
    }
    // take() also removes the entry, so TearDown does not unload the module a second time.
    bool unload(const QString &key) { return pactl({QStringLiteral("unload-module"), modules.take(key)}).has_value(); }

    // Asks only that the given ids are among the listed devices; others may be there too.
    static bool lists(AudioDeviceMonitor &monitor, const QStringList &outputs, const QStringList &inputs)
    {
        auto has = [](const QList<AudioDeviceInfo> &devices, const QStringList &ids) {
            return std::all_of(ids.begin(), ids.end(), [&](const QString &id) {
                return std::any_of(devices.begin(), devices.end(),
                                   [&](const AudioDeviceInfo &d) { return d.id == id; });
            });
        };
        return waitUntil([&] { return has(monitor.outputDevices(), outputs) && has(monitor.inputDevices(), inputs); },
                         5000ms);
    }

    // Both lists must match completely: a stream left on the old device fails the check as much as
    // one missing from the new. The arguments are copies so that they can be sorted like the lists
    // they are compared with.
    static bool streamsAre(QStringList playback, QStringList capture)
    {
        playback.sort();
        capture.sort();
        return waitUntil([&] { return playbackSinks() == playback && captureSources() == capture; }, 8000ms);
    }

    QMap<QString, QString> modules;
    std::unique_ptr<AudioDeviceMonitor> callerDevices;
    std::unique_ptr<AudioDeviceMonitor> calleeDevices;
    std::unique_ptr<WebRtcMediaSession> caller;
    std::unique_ptr<WebRtcMediaSession> callee;
    ToneMeter atCaller;
    ToneMeter at600;
    ToneMeter at800;
    QStringList failures;
};

TEST_F(CallDevices, PlayoutMovesToTheDefaultWhenItsSinkGoesAndBackWhenItReturns)
{
    {
        // The block ends this recorder before its sink is unloaded.
        SinkRecorder callSink(QStringLiteral("call_sink"), 440);
        EXPECT_TRUE(callSink.hearsTone());
    }
    SinkRecorder defaultSink(QStringLiteral("ci_sink"), 440);
    ASSERT_TRUE(unload(QStringLiteral("call_sink")));
    // Only the playout may move; the capture has to stay on the 600 Hz source.
    EXPECT_TRUE(streamsAre({QStringLiteral("ci_sink"), QStringLiteral("far_sink")}, {k600})) << streams();
    EXPECT_TRUE(defaultSink.hearsTone());

    // The device named for the call is back: so is the call.
    ASSERT_TRUE(
        load(QStringLiteral("call_sink"), {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=call_sink")}));
    EXPECT_TRUE(streamsAre({QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k600})) << streams();
    SinkRecorder callSink(QStringLiteral("call_sink"), 440);
    EXPECT_TRUE(callSink.hearsTone());
    EXPECT_TRUE(atCaller.receivesTone());
}

TEST_F(CallDevices, CaptureMovesToTheDefaultWhenItsSourceGoesAndBackWhenItReturns)
{
    // Makes the fallback audible: once the 600 Hz source is gone, the callee must hear 800 Hz
    // instead.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), k800}));
    // The sine goes before the sink it plays into, and both come back in the opposite order, as in
    // SetUp.
    ASSERT_TRUE(unload(QStringLiteral("tone_600")));
    ASSERT_TRUE(unload(QStringLiteral("sine_600")));
    EXPECT_TRUE(streamsAre({QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k800})) << streams();
    EXPECT_TRUE(at800.receivesTone());

    ASSERT_TRUE(
        load(QStringLiteral("sine_600"), {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=sine_600")}));
    ASSERT_TRUE(
        load(QStringLiteral("tone_600"),
             {QStringLiteral("module-sine"), QStringLiteral("sink=sine_600"), QStringLiteral("frequency=600")}));
    EXPECT_TRUE(streamsAre({QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k600})) << streams();
    EXPECT_TRUE(at600.receivesTone());
    // The return is complete only when the 800 Hz ends; hearing 600 Hz alone would not rule out
    // that both are captured.
    EXPECT_TRUE(at800.toneStops());
}

TEST_F(CallDevices, DevicesSelectedLaterApplyToTheRunningCall)
{
    callerDevices->selectInput(k800);
    EXPECT_TRUE(streamsAre({QStringLiteral("call_sink"), QStringLiteral("far_sink")}, {k800})) << streams();
    EXPECT_TRUE(at800.receivesTone());
    EXPECT_TRUE(at600.toneStops());

    SinkRecorder defaultSink(QStringLiteral("ci_sink"), 440);
    callerDevices->selectOutput(QStringLiteral("ci_sink"));
    EXPECT_TRUE(streamsAre({QStringLiteral("ci_sink"), QStringLiteral("far_sink")}, {k800})) << streams();
    EXPECT_TRUE(defaultSink.hearsTone());
    // The other end has its own devices.
    EXPECT_EQ(calleeDevices->selectedOutputId(), QString());
}

// A stream the sound server kills (the device broke, or someone ended it) takes the call to the
// system default instead of ending it.
TEST_F(CallDevices, KilledStreamsMoveToTheDefaultDevices)
{
    // pacmd reaches the server through the socket this module opens. It is entered in modules so
    // that TearDown unloads it.
    const auto cli = pactl({QStringLiteral("load-module"), QStringLiteral("module-cli-protocol-unix")});
    ASSERT_TRUE(cli);
    modules.insert(QStringLiteral("cli"), *cli);
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), k800}));
    auto pacmd = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("pacmd"), arguments);
        return process.waitForFinished(5000) && process.exitCode() == 0;
    };
    // Looks up the device's index by name, then gives the index of the first stream on it, which
    // is what the kill commands take. An empty string means no stream was found there.
    auto streamOn = [](const QString &streams, const QString &devices, const QString &device) {
        QString index;
        for (const auto &row : shortList(devices)) {
            if (row.value(1) == device)
                index = row.value(0);
        }
        for (const auto &row : shortList(streams)) {
            if (row.value(1) == index)
                return row.value(0);
        }
        return QString();
    };

    SinkRecorder defaultSink(QStringLiteral("ci_sink"), 440);
    const QString playback =
        streamOn(QStringLiteral("sink-inputs"), QStringLiteral("sinks"), QStringLiteral("call_sink"));
    ASSERT_FALSE(playback.isEmpty());
    ASSERT_TRUE(pacmd({QStringLiteral("kill-sink-input"), playback}));
    // call_sink still exists here, so the move follows from losing the stream and not the device.
    // The call stays on the default although its chosen sink is present.
    EXPECT_TRUE(streamsAre({QStringLiteral("ci_sink"), QStringLiteral("far_sink")}, {k600})) << streams();
    EXPECT_TRUE(defaultSink.hearsTone());

    const QString recording = streamOn(QStringLiteral("source-outputs"), QStringLiteral("sources"), k600);
    ASSERT_FALSE(recording.isEmpty());
    ASSERT_TRUE(pacmd({QStringLiteral("kill-source-output"), recording}));
    EXPECT_TRUE(streamsAre({QStringLiteral("ci_sink"), QStringLiteral("far_sink")}, {k800})) << streams();
    EXPECT_TRUE(at800.receivesTone());
}

// Devices that vanish while the call is being moved to them leave it on a device that is there,
// with its audio flowing; and the call knows where it is: a chosen device that comes back gets it.
TEST_F(CallDevices, DevicesVanishingDuringASwitchLeaveTheCallWhole)
{
    // Whether or not a flapping device gets selected, the call ends up on these while it is away.
    callerDevices->selectOutput(QStringLiteral("ci_sink"));
    callerDevices->selectInput(QStringLiteral("ci_source"));
    const QStringList sink{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=flap_sink")};
    const QStringList source{QStringLiteral("module-null-source"), QStringLiteral("source_name=flap_source")};
    // Who wins the race between removal and selection can differ from round to round, so several
    // are run.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(load(QStringLiteral("flap_sink"), sink));
        ASSERT_TRUE(load(QStringLiteral("flap_source"), source));
        // Without this wait the monitor might not know the devices yet, and the selection would
        // not reach the case under test.
        ASSERT_TRUE(lists(*callerDevices, {QStringLiteral("flap_sink")}, {QStringLiteral("flap_source")}));
        // The server removes them while the call moves to them.
        QProcess sinkGone;
        QProcess sourceGone;
        // Started as separate processes without waiting, so that the selections below run while
        // the server is removing the devices. unload() would return only after the removal.
        sinkGone.start(QStringLiteral("pactl"),
                       {QStringLiteral("unload-module"), modules.take(QStringLiteral("flap_sink"))});
        sourceGone.start(QStringLiteral("pactl"),
                         {QStringLiteral("unload-module"), modules.take(QStringLiteral("flap_source"))});
        // When the monitor saw them go first there is nothing to select.
        try {
            callerDevices->selectOutput(QStringLiteral("flap_sink"));
        } catch (const MediaError &) {}
        try {
            callerDevices->selectInput(QStringLiteral("flap_source"));
        } catch (const MediaError &) {}
        // From here on both devices are certainly gone, so the expected place is the same
        // whichever side won.
        ASSERT_TRUE(sinkGone.waitForFinished(5000) && sourceGone.waitForFinished(5000));
        EXPECT_TRUE(streamsAre({QStringLiteral("ci_sink"), QStringLiteral("far_sink")}, {QStringLiteral("ci_source")}))
            << streams();
    }
    EXPECT_TRUE(atCaller.receivesTone());
    {
        SinkRecorder defaultSink(QStringLiteral("ci_sink"), 440);
        EXPECT_TRUE(defaultSink.hearsTone());
    }

    ASSERT_TRUE(load(QStringLiteral("flap_sink"), sink));
    ASSERT_TRUE(load(QStringLiteral("flap_source"), source));
    // Whether the last round's selection took effect depends on the race, so the test asks the
    // monitor instead of assuming it. If flap_sink was selected, its return must bring the call
    // there; if not, the call stays on ci_sink. The same holds for the source.
    const QString output = callerDevices->selectedOutputId();
    const QString input = callerDevices->selectedInputId();
    EXPECT_TRUE(streamsAre({output, QStringLiteral("far_sink")}, {input})) << streams();
    SinkRecorder chosenSink(output, 440);
    EXPECT_TRUE(chosenSink.hearsTone());
}

} // namespace
