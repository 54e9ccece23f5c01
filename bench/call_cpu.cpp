// CPU cost of one established call (Opus both ways, two sessions on this machine over loopback,
// playing to a PulseAudio null sink) and the memory left behind by repeated call set-ups and
// tear-downs. In the same run, the bare codec floor: the same Opus encoding and decoding of the same
// tone through a minimal pipeline, no network, no device; the call's cost is also given as a ratio
// to it, with the threads a call end runs, and a plain RTP call end of GStreamer's own elements for
// what webrtcbin costs beyond it. What each kind of thread used goes to stderr.
// Goals: at most 4 % of one core per call end; under 2 MB growth after 100 calls.

#include "media/webrtc_media_session.h"
#include "media/webrtc_media_session_probe.h"
#include "support/pulse_audio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "bench_cpu.h"
#include "bench_memory.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace merrow::media;

namespace {

// Runs the event loop until `done()` or the limit.
template <typename F>
bool spinUntil(F done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What a call end can't do without: encoding the tone as the call does, and decoding it again.
const char *const kCodecFloor =
    "audiotestsrc is-live=true freq=440 volume=0.5 ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
    "! opusenc audio-type=voice bitrate=32000 complexity=5 ! opusdec plc=true ! fakesink sync=false";

// A plain RTP call end as GStreamer's own RTP elements make it: the same tone, Opus settings, jitter
// buffer latency and sound server, over UDP without ICE, DTLS or SRTP. What webrtcbin adds to it is
// all a pipeline of our own in its place could save.
const char *const kPlainRtpCallEnd =
    "rtpbin name=session latency=200 "
    "audiotestsrc is-live=true freq=%1 volume=0.5 samplesperbuffer=960 "
    "! audio/x-raw,format=S16LE,rate=48000,channels=1 "
    "! opusenc audio-type=voice bitrate=32000 complexity=5 ! rtpopuspay pt=111 ! session.send_rtp_sink_0 "
    "session.send_rtp_src_0 ! udpsink name=out host=127.0.0.1 sync=false async=false "
    "udpsrc name=in address=127.0.0.1 port=0 "
    "caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111\" "
    "! session.recv_rtp_sink_0 "
    "session. ! rtpopusdepay ! opusdec plc=true ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
    "! pulsesink async=false";

constexpr int kWindows = 10;

// Two plain RTP call ends sending to each other; false when they can't be made.
class PlainRtpCall {
public:
    ~PlainRtpCall()
    {
        for (GstElement *end : m_ends) {
            gst_element_set_state(end, GST_STATE_NULL);
            gst_object_unref(end);
        }
    }

    bool start(QString *error)
    {
        for (const char *hz : {"440", "1000"}) {
            GError *parseError = nullptr;
            const QByteArray description = QString::fromLatin1(kPlainRtpCallEnd).arg(QLatin1String(hz)).toUtf8();
            GstElement *end = gst_parse_launch(description.constData(), &parseError);
            if (!end) {
                *error = QString::fromUtf8(parseError ? parseError->message : "the plain RTP pipeline");
                g_clear_error(&parseError);
                return false;
            }
            m_ends.push_back(end);
            // Timed by the system clock, as the call's pipeline is.
            GstClock *clock = gst_system_clock_obtain();
            gst_pipeline_use_clock(GST_PIPELINE(end), clock);
            gst_object_unref(clock);
            // The receiving socket binds a free port on the way to paused.
            gst_element_set_state(end, GST_STATE_PAUSED);
        }
        const int ports[2] = {boundPort(m_ends[0]), boundPort(m_ends[1])};
        if (ports[0] <= 0 || ports[1] <= 0) {
            *error = QStringLiteral("the plain RTP call ends got no UDP port");
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            GstElement *out = gst_bin_get_by_name(GST_BIN(m_ends[size_t(i)]), "out");
            g_object_set(out, "port", ports[1 - i], nullptr);
            gst_object_unref(out);
        }
        for (GstElement *end : m_ends)
            if (gst_element_set_state(end, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                *error = QStringLiteral("the plain RTP call could not play");
                return false;
            }
        return true;
    }

private:
    static int boundPort(GstElement *end)
    {
        GstElement *in = gst_bin_get_by_name(GST_BIN(end), "in");
        int port = 0;
        g_object_get(in, "port", &port, nullptr);
        gst_object_unref(in);
        return port;
    }

    std::vector<GstElement *> m_ends;
};

struct Call {
    std::unique_ptr<WebRtcMediaSession> caller;
    std::unique_ptr<WebRtcMediaSession> callee;
};

std::unique_ptr<WebRtcMediaSession> makeSession(double toneHz)
{
    MediaOptions options;
    options.useTestSource = true;
    options.testToneFrequency = toneHz;
    options.addLoopbackCandidates = true;
    return std::make_unique<WebRtcMediaSession>(options, WebRtcMediaConfig{});
}

QCoro::Task<> negotiate(WebRtcMediaSession *caller, WebRtcMediaSession *callee, bool *done, bool *ok)
{
    try {
        const QString offer = co_await caller->createOffer();
        const QString answer = co_await callee->createAnswer(offer);
        co_await caller->setRemoteAnswer(answer);
        *ok = true;
    } catch (...) {
        *ok = false;
    }
    *done = true;
}

// Percent of one core per call end in each one-second window, for the two call ends running in
// this process.
std::vector<double> cpuPercentPerCallEnd(const char *title)
{
    std::vector<double> perCallEnd = cpuPercentPerSecondByThread(kWindows, title, 2.0);
    for (double &percent : perCallEnd)
        percent /= 2.0;
    return perCallEnd;
}

// Sets up a call; false when it could not be negotiated in time.
bool setUp(Call &call)
{
    call.caller = makeSession(440);
    call.callee = makeSession(1000);
    bool done = false;
    bool ok = false;
    auto task = negotiate(call.caller.get(), call.callee.get(), &done, &ok);
    return spinUntil([&] { return done; }, 10000) && ok;
}

bool tearDown(Call &call)
{
    call.caller.reset();
    call.callee.reset();
    return spinUntil([] { return WebRtcMediaSession::livePipelines() == 0; }, 5000);
}

void BM_EstablishedCallCpu(benchmark::State &state)
{
    if (!merrow::test::PulseAudioServer::instance().ensureStarted()) {
        state.SkipWithError("needs PulseAudio");
        return;
    }
    const int threadsBefore = threadCount();
    Call call;
    if (!setUp(call)) {
        state.SkipWithError("the call could not be set up");
        return;
    }
    spinFor(1000); // ICE, DTLS and the jitter buffers settle
    if (qEnvironmentVariableIsSet("GST_DEBUG_DUMP_DOT_DIR"))
        gst_debug_bin_to_dot_file(GST_BIN(pipelineOf(*call.caller)), GST_DEBUG_GRAPH_SHOW_ALL, "call_end");
    // Both ends of the call run in this process: a call end's share is half of it.
    const int threadsPerCallEnd = (threadCount() - threadsBefore) / 2;
    std::vector<double> perCallEnd;
    for (auto _ : state) {
        perCallEnd = cpuPercentPerCallEnd("CPU per call end");
        state.SetIterationTime(double(kWindows));
    }
    tearDown(call);

    GError *error = nullptr;
    GstElement *floor = gst_parse_launch(kCodecFloor, &error);
    if (!floor) {
        state.SkipWithError(error ? error->message : "the codec floor pipeline could not be made");
        g_clear_error(&error);
        return;
    }
    gst_element_set_state(floor, GST_STATE_PLAYING);
    spinFor(1000);
    const double codecFloor = median(cpuPercentPerSecond(kWindows));
    gst_element_set_state(floor, GST_STATE_NULL);
    gst_object_unref(floor);

    std::vector<double> plainPerCallEnd;
    {
        PlainRtpCall plain;
        QString plainError;
        if (!plain.start(&plainError)) {
            state.SkipWithError(plainError.toStdString().c_str());
            return;
        }
        spinFor(1000);
        plainPerCallEnd = cpuPercentPerCallEnd("CPU per plain RTP call end");
    }

    const double callEnd = median(perCallEnd);
    state.counters["cpu_percent_per_call_end"] = callEnd;
    state.counters["cpu_percent_min"] = *std::min_element(perCallEnd.begin(), perCallEnd.end());
    state.counters["cpu_percent_max"] = *std::max_element(perCallEnd.begin(), perCallEnd.end());
    state.counters["codec_floor_percent"] = codecFloor;
    state.counters["ratio_to_codec_floor"] = codecFloor > 0 ? callEnd / codecFloor : 0;
    state.counters["threads_per_call_end"] = threadsPerCallEnd;
    state.counters["plain_rtp_percent_per_call_end"] = median(plainPerCallEnd);
}
BENCHMARK(BM_EstablishedCallCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CallSetUpTearDownMemory(benchmark::State &state)
{
    if (!merrow::test::PulseAudioServer::instance().ensureStarted()) {
        state.SkipWithError("needs PulseAudio");
        return;
    }
    // Warm up: plugins, the DTLS certificate and the allocator's pools are made once.
    for (int i = 0; i < 5; ++i) {
        Call call;
        if (!setUp(call) || !tearDown(call)) {
            state.SkipWithError("the call could not be set up");
            return;
        }
    }
    const long before = residentKb();
    for (auto _ : state) {
        Call call;
        if (!setUp(call) || !tearDown(call)) {
            state.SkipWithError("a call could not be set up or torn down");
            return;
        }
    }
    spinFor(200);
    state.counters["rss_growth_kb"] = double(residentKb() - before);
}
BENCHMARK(BM_CallSetUpTearDownMemory)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    merrow::test::PulseAudioServer::instance().stop();
    return 0;
}
