// CPU cost of one established call (Opus both ways, two sessions on this machine over loopback)
// and the memory left behind by repeated call set-ups and tear-downs.
// Goals: under 5 % of one core per call; under 2 MB growth after 100 calls.

#include "media/webrtc_media_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <unistd.h>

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

void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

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
    Call call;
    if (!setUp(call)) {
        state.SkipWithError("the call could not be set up");
        return;
    }
    spinFor(1000); // ICE, DTLS and the jitter buffers settle
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double before = processCpuSeconds();
        spinFor(1000);
        const double used = processCpuSeconds() - before;
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        state.SetIterationTime(used);
        cpu += used;
        wall += seconds;
    }
    // Both ends of the call run in this process: one call's share is half of it.
    state.counters["cpu_percent_of_one_core_per_call"] = 100.0 * cpu / wall / 2.0;
    tearDown(call);
}
BENCHMARK(BM_EstablishedCallCpu)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CallSetUpTearDownMemory(benchmark::State &state)
{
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
    return 0;
}
