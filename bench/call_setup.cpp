// Call set-up through the call controller, on loopback through the test Kamailio: the time from
// placing a call to the far end's incoming-call event and to "confirmed" (the far end answers at
// once), the part of it from the INVITE leaving to the far end's event, and the memory left behind
// by 100 calls once the process has reached its working size.
// Goals: INVITE to the far end's ringing event under 10 ms median; under 2 MB growth after 100 calls.

#include "data_providers/system_data_providers/call_media_engine.h"
#include "media/webrtc_media_session.h"
#include "repositories/audio_device_repository.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "sip/sip_call.h"
#include "support/log_capture.h"
#include "support/pulse_audio.h"
#include "support/test_tls.h"
#include "support/voip_agent.h"

#include <QApplication>
#include <QElapsedTimer>

#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The far end: a bare user agent on the system clock that answers every call at once. It keeps
// nothing per call (no log, no recorded events), so that what the calls leave behind is alice's.
struct AutoAnswer : sip::SipUaListener {
    std::unique_ptr<sip::SipUserAgent> ua;
    QElapsedTimer *clock = nullptr;
    int rang = 0;
    qint64 lastRangAt = 0;
    void callStateChanged(const sip::SipCallEvent &event) override
    {
        if (event.state.state != sip::SipCallStateKind::initiation
            || event.direction != sip::SipCallDirection::incoming)
            return;
        ++rang;
        lastRangAt = clock->nsecsElapsed();
        sip::SipCallOptions options;
        options.media.useTestSource = true;
        options.media.addLoopbackCandidates = true;
        event.call->answer(options);
    }
};

// What calls leave behind, by name: alice's calls and cached caller data, and across the process
// the SIP calls (ended ones linger 64*T1 for late requests), transactions, media sessions,
// pipelines and PulseAudio pools.
using Leftovers = std::vector<std::pair<std::string, int>>;

// Alice (the call controller) and bob (answering) on a private Kamailio and PulseAudio.
struct Setup {
    KamailioHarness kamailio;
    std::unique_ptr<AudioDeviceRepository> devices;
    std::unique_ptr<VoipAgent> alice;
    std::unique_ptr<CallMediaEngine> engine;
    AutoAnswer bob;
    QElapsedTimer clock;
    QString error;
    LogCapture logs{LogCapture::Keep::nothing}; // alice's SIP log: when each INVITE leaves
    qint64 lastInviteAt = -1;

    Setup()
    {
        if (!KamailioHarness::available() || !PulseAudioServer::instance().ensureStarted()) {
            error = QStringLiteral("needs kamailio and PulseAudio");
            return;
        }
        trustTestCa();
        kamailio.start();
        clock.start();
        // The devices once the sound server runs, as the program finds them.
        devices = std::make_unique<AudioDeviceRepository>();
        bob.clock = &clock;
        const sip::SipUaSettings settings =
            SipTestAgent::settingsFor(kamailio, QStringLiteral("bob"), passwordOf("bob"));
        engine = std::make_unique<CallMediaEngine>(devices->dataProvider(), settings);
        bob.ua = std::make_unique<sip::SipUserAgent>(TimeSource::system());
        bob.ua->setMediaEngine(engine.get());
        bob.ua->addListener(&bob);
        bob.ua->start(settings);
        alice = std::make_unique<VoipAgent>(QStringLiteral("alice"), kamailio);
        alice->config.debug.sipLogs = true;
        logs.onLine = [this](const QString &line) {
            if (line.contains(QStringLiteral("SipTransport:send\nINVITE sip:bob")))
                lastInviteAt = clock.nsecsElapsed();
        };
        alice->start();
        if (!waitUntil([&] { return bob.ua->isRegistered() && alice->services.get<SIPUARepository>().isConnected(); },
                       kNetworkWait))
            error = QStringLiteral("the agents did not register");
    }
    ~Setup()
    {
        alice.reset();
        bob.ua.reset();
        engine.reset();
    }

    // One call, answered and hung up; the times to the far end's ringing and to confirmed, in ms.
    bool call(double &toRinging, double &toConfirmed, double &inviteToRinging)
    {
        const int rang = bob.rang;
        const qint64 start = clock.nsecsElapsed();
        lastInviteAt = -1;
        alice->bloc->add(CallTheNumberVoipEvent{QStringLiteral("bob"), QString{}});
        if (!alice->waitForActiveConfirmed()) {
            error = QStringLiteral("not confirmed; %1 calls, far end rang %2 times")
                        .arg(alice->state().calls().size())
                        .arg(bob.rang - rang);
            return false;
        }
        toConfirmed = double(clock.nsecsElapsed() - start) / 1e6;
        if (bob.rang <= rang) {
            error = QStringLiteral("the far end never rang");
            return false;
        }
        toRinging = double(bob.lastRangAt - start) / 1e6;
        inviteToRinging = lastInviteAt < 0 ? 0 : double(bob.lastRangAt - lastInviteAt) / 1e6;
        alice->bloc->add(EndAllCallsVoIPEvent{});
        if (!waitUntil(
                [&] { return alice->state().calls().isEmpty() && media::WebRtcMediaSession::livePipelines() == 0; },
                kNetworkWait)) {
            error = QStringLiteral("%1 pipelines left").arg(media::WebRtcMediaSession::livePipelines());
            return false;
        }
        return true;
    }

    Leftovers leftovers() const
    {
        return {{"calls", alice->state().calls().size()},
                {"cached_numbers", alice->services.get<TelephonyDataStoreRepository>().size()},
                {"sip_calls", sip::SipCall::liveCount()},
                {"sip_transactions", sip::SipTransactionLayer::liveTransactions()},
                {"media_sessions", media::WebRtcMediaSession::liveSessions()},
                {"pipelines", media::WebRtcMediaSession::livePipelines()},
                {"pulse_pools", PulseAudioServer::mappedPools()}};
    }
    // Waits (bounded) until the ended calls no longer linger in either user agent.
    bool settle() const
    {
        const auto linger = sip::SipTimerValues{}.timeout() + kNetworkWait;
        return waitUntil(
            [] {
                return sip::SipCall::liveCount() == 0 && sip::SipTransactionLayer::liveTransactions() == 0
                    && media::WebRtcMediaSession::liveSessions() == 0;
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(linger));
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
    // Warm-up: the first calls load plug-ins and fill caches. Measured once their calls no longer
    // linger, as after the run.
    const auto calls = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!setup.call(unused, unused, unused))
                return false;
        }
        return setup.settle();
    };
    if (!calls(5)) {
        state.SkipWithError("the warm-up's calls did not go");
        return;
    }
    // The first hundred calls after those grow the process to its working size: the heap to what a
    // hundred lingering calls need, the sound library's and GLib's free lists to their limits. Most
    // of that is not taken again, so it is reported on its own; the goal is what the next hundred add.
    const long residentAtStart = residentKb();
    if (!calls(100)) {
        state.SkipWithError("the first hundred calls did not go");
        return;
    }
    state.counters["first_100_rss_growth_kb"] = double(residentKb() - residentAtStart);
    const Leftovers before = setup.leftovers();
    const long residentBefore = residentKb();
    const long heapBefore = heapInUseKb();
    for (auto _ : state) {
        if (!setup.call(unused, unused, unused)) {
            state.SkipWithError(setup.error.toStdString().c_str());
            return;
        }
    }
    if (!setup.settle()) {
        state.SkipWithError("the calls did not go");
        return;
    }
    const Leftovers after = setup.leftovers();
    state.counters["rss_growth_kb"] = double(residentKb() - residentBefore);
    // What the allocator hands out; the rest of the RSS growth is memory it keeps for reuse.
    state.counters["heap_growth_kb"] = double(heapInUseKb() - heapBefore);
    // What is left after the run; every count as before it (changed_counts 0).
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        state.counters[after[i].first] = after[i].second;
        changed += after[i].second != before[i].second ? 1 : 0;
    }
    state.counters["changed_counts"] = changed;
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
