// Call set-up through the call controller, on loopback through the test Kamailio: the time from
// placing a call to the far end's incoming-call event and to "confirmed" (the far end answers at
// once), the part of it from the INVITE leaving to the far end's event, and the memory left behind
// by 100 calls.
// Goals: INVITE to the far end's ringing event under 10 ms median; under 2 MB growth after 100 calls.

#include "data_providers/system_data_providers/call_media_engine.h"
#include "media/webrtc_media_session.h"
#include "repositories/audio_device_repository.h"
#include "repositories/sipua_repository.h"
#include "support/log_capture.h"
#include "support/pulse_audio.h"
#include "support/test_tls.h"
#include "support/voip_agent.h"

#include <QApplication>
#include <QElapsedTimer>

#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The far end: a bare user agent that answers every call at once.
struct AutoAnswer : sip::SipUaListener {
    SipTestAgent agent;
    QElapsedTimer *clock = nullptr;
    std::vector<qint64> rangAt;
    void callStateChanged(const sip::SipCallEvent &event) override
    {
        if (event.state.state != sip::SipCallStateKind::initiation
            || event.direction != sip::SipCallDirection::incoming)
            return;
        rangAt.push_back(clock->nsecsElapsed());
        sip::SipCallOptions options;
        options.media.useTestSource = true;
        options.media.addLoopbackCandidates = true;
        event.call->answer(options);
    }
};

// Alice (the call controller) and bob (answering) on a private Kamailio and PulseAudio.
struct Setup {
    KamailioHarness kamailio;
    std::unique_ptr<VoipAgent> alice;
    AudioDeviceRepository devices;
    std::unique_ptr<CallMediaEngine> engine;
    AutoAnswer bob;
    QElapsedTimer clock;
    QString error;
    LogCapture logs; // alice's SIP log: when each INVITE leaves
    std::vector<qint64> inviteSentAt;

    Setup()
    {
        if (!KamailioHarness::available() || !PulseAudioServer::instance().ensureStarted()) {
            error = QStringLiteral("needs kamailio and PulseAudio");
            return;
        }
        trustTestCa();
        kamailio.start();
        clock.start();
        bob.clock = &clock;
        sip::SipUaSettings settings = bob.agent.settingsFor(kamailio, QStringLiteral("bob"), passwordOf("bob"));
        engine = std::make_unique<CallMediaEngine>(devices.dataProvider(), settings);
        bob.agent.setMediaEngine(engine.get());
        bob.agent.start(settings);
        bob.agent.ua->addListener(&bob);
        alice = std::make_unique<VoipAgent>(QStringLiteral("alice"), kamailio);
        alice->config.debug.sipLogs = true;
        logs.onLine = [this](const QString &line) {
            if (line.contains(QStringLiteral("SipTransport:send\nINVITE sip:bob")))
                inviteSentAt.push_back(clock.nsecsElapsed());
        };
        alice->start();
        if (!waitUntilRegistered({&bob.agent})
            || !waitUntil([&] { return alice->services.get<SIPUARepository>().isConnected(); }, kNetworkWait))
            error = QStringLiteral("the agents did not register");
    }
    ~Setup()
    {
        alice.reset();
        bob.agent.ua.reset();
        engine.reset();
    }

    // One call, answered and hung up; the times to the far end's ringing and to confirmed, in ms.
    bool call(double &toRinging, double &toConfirmed, double &inviteToRinging)
    {
        const std::size_t rang = bob.rangAt.size();
        const qint64 start = clock.nsecsElapsed();
        alice->bloc->add(CallTheNumberVoipEvent{QStringLiteral("bob"), QString{}});
        if (!alice->waitForActiveConfirmed()) {
            error = QStringLiteral("not confirmed; %1 calls, far end rang %2 times")
                        .arg(alice->state().calls().size())
                        .arg(bob.rangAt.size() - rang);
            return false;
        }
        toConfirmed = double(clock.nsecsElapsed() - start) / 1e6;
        if (bob.rangAt.size() <= rang) {
            error = QStringLiteral("the far end never rang");
            return false;
        }
        toRinging = double(bob.rangAt.back() - start) / 1e6;
        inviteToRinging = inviteSentAt.empty() ? 0 : double(bob.rangAt.back() - inviteSentAt.back()) / 1e6;
        alice->bloc->add(EndAllCallsVoIPEvent{});
        if (!waitUntil(
                [&] { return alice->state().calls().isEmpty() && media::WebRtcMediaSession::livePipelines() == 0; },
                kNetworkWait)) {
            error = QStringLiteral("%1 pipelines left").arg(media::WebRtcMediaSession::livePipelines());
            return false;
        }
        return true;
    }
};

void BM_CallSetupThroughTheController(benchmark::State &state)
{
    Setup setup;
    if (!setup.error.isEmpty()) {
        state.SkipWithError(setup.error.toStdString().c_str());
        return;
    }
    std::vector<double> ringing;
    std::vector<double> confirmed;
    std::vector<double> inviteToRinging;
    for (auto _ : state) {
        double toRinging = 0;
        double toConfirmed = 0;
        double fromInvite = 0;
        if (!setup.call(toRinging, toConfirmed, fromInvite)) {
            state.SkipWithError(setup.error.toStdString().c_str());
            return;
        }
        ringing.push_back(toRinging);
        inviteToRinging.push_back(fromInvite);
        confirmed.push_back(toConfirmed);
        state.SetIterationTime(toConfirmed / 1000.0);
    }
    state.counters["ringing_ms_median"] = median(ringing);
    state.counters["invite_to_ringing_ms_median"] = median(inviteToRinging);
    state.counters["confirmed_ms_median"] = median(confirmed);
}
BENCHMARK(BM_CallSetupThroughTheController)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemoryAfter100CallsThroughTheController(benchmark::State &state)
{
    Setup setup;
    if (!setup.error.isEmpty()) {
        state.SkipWithError(setup.error.toStdString().c_str());
        return;
    }
    double unused = 0;
    // Warm-up: the first calls load plug-ins and fill caches.
    for (int i = 0; i < 5; ++i)
        setup.call(unused, unused, unused);
    const long before = residentKb();
    for (auto _ : state) {
        if (!setup.call(unused, unused, unused)) {
            state.SkipWithError(setup.error.toStdString().c_str());
            return;
        }
    }
    state.counters["rss_growth_kb"] = double(residentKb() - before);
}
BENCHMARK(BM_MemoryAfter100CallsThroughTheController)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
