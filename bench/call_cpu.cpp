// CPU cost of one established call (Opus both ways, two sessions on this machine over loopback,
// playing to a PulseAudio null sink) and the memory left behind by repeated call set-ups and
// tear-downs. In the same run, the bare codec floor: the same Opus encoding and decoding of the same
// tone through a minimal pipeline, no network, no device; the call's cost is also given as a ratio
// to it, with the threads a call end runs.
// Goals: at most 4 % of one core per call end; under 2 MB growth after 100 calls.

#include "media/webrtc_media_session.h"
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

constexpr int kWindows = 10;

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
    // Both ends of the call run in this process: a call end's share is half of it.
    const int threadsPerCallEnd = (threadCount() - threadsBefore) / 2;
    std::vector<double> perCallEnd;
    for (auto _ : state) {
        for (double percent : cpuPercentPerSecond(kWindows))
            perCallEnd.push_back(percent / 2.0);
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

    const double callEnd = median(perCallEnd);
    state.counters["cpu_percent_per_call_end"] = callEnd;
    state.counters["cpu_percent_min"] = *std::min_element(perCallEnd.begin(), perCallEnd.end());
    state.counters["cpu_percent_max"] = *std::max_element(perCallEnd.begin(), perCallEnd.end());
    state.counters["codec_floor_percent"] = codecFloor;
    state.counters["ratio_to_codec_floor"] = codecFloor > 0 ? callEnd / codecFloor : 0;
    state.counters["threads_per_call_end"] = threadsPerCallEnd;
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
