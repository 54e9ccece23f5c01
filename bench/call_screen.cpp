// The call screens of the running program: its real root in this process, signed in against the demo
// environment (the demo service, its Kamailio and the demo peer, processes of their own), on the
// system clock. Two figures:
// - the time from the peer's INVITE reaching the program's SIP transport to the first paint of the
//   ringing bar (goal: within 100 ms);
// - the CPU of this process, that is the whole program, during an established call, first on the
//   main page with its call bar, then with the call screen open, measured as bench_call_cpu
//   measures a call end (goal: under 5 % of one core with the call screen open);
// - the resident memory of the whole program signed in, after a first call from the peer answered
//   in the ringing bar and ended on the call screen, and after 25 more (goal: at most 2 MB more
//   than after the first).

#include "app/qel_app.h"
#include "views/call/call_view.h"
#include "views/call_bars/core_calling_call_bar_view.h"
#include "views/core/core_page.h"
#include "bloc/voip/voip_bloc.h"
#include "core/app_logs.h"
#include "core/clock.h"
#include "media/webrtc_media_session.h"
#include "repositories/telephony_data_store_repository.h"
#include "sip/sip_call.h"
#include "sip/sip_transaction.h"
#include "sip/sip_user_agent.h"
#include "support/demo_program.h"
#include "support/program_process.h"
#include "support/pulse_audio.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "bench_cpu.h"
#include "bench_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <ctime>

using namespace merrow;
using namespace merrow::test;

namespace {

// When the first INVITE reached the SIP transport, from the stack's debug lines; armed only while
// the figure is taken, so that the call is measured with logging as the program runs by default.
struct InviteArrival {
    QElapsedTimer *clock = nullptr;
    qint64 at = -1;
    void arm()
    {
        AppLogs::instance().resetForTesting();
        AppLogs::instance().setSinkForTesting([this](const QString &line) {
            if (at < 0 && line.contains(QLatin1String("SipTransport:received\nINVITE ")))
                at = clock->nsecsElapsed();
        });
        AppLogs::instance().ensureInitialized(true);
        sip::SipUserAgent::setLogThreshold(sip::SipLogLevel::debug);
    }
    static void disarm()
    {
        sip::SipUserAgent::setLogThreshold(sip::SipLogLevel::error);
        AppLogs::instance().resetForTesting();
        AppLogs::instance().ensureInitialized(false);
    }
};

// Notes the first paint of the ringing bar.
class RingingBarPaint : public QObject {
public:
    QElapsedTimer *clock = nullptr;
    qint64 at = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (at < 0 && event->type() == QEvent::Paint
            && qstrcmp(watched->metaObject()->className(), "merrow::CoreCallingCallBarView") == 0)
            at = clock->nsecsElapsed();
        return false;
    }
};

// The program signed in against the demo environment on the system clock, its main page settled;
// null (the benchmark skipped with the reason) when it can't run.
std::unique_ptr<DemoProgram> signedInProgram(benchmark::State &state)
{
    if (fakeServicePath().isEmpty()) {
        state.SkipWithError("merrow-fake-service is not built");
        return nullptr;
    }
    if (!PulseAudioServer::instance().ensureStarted()) {
        state.SkipWithError("needs PulseAudio");
        return nullptr;
    }
    // The program's lines are dropped as outside debug mode, unformatted.
    AppLogs::instance().ensureInitialized(false);
    auto program = std::make_unique<DemoProgram>(
        TimeSource::system(), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    if (!program->startService() || !program->signIn()) {
        state.SkipWithError(program->error().toStdString().c_str());
        return nullptr;
    }
    spinFor(1000); // the main page settles: banners, the first state of every controller
    return program;
}

void BM_IncomingCallOnScreen(benchmark::State &state)
{
    auto program = signedInProgram(state);
    if (!program)
        return;

    QElapsedTimer clock;
    clock.start();
    InviteArrival invite{.clock = &clock};
    invite.arm();
    RingingBarPaint paint;
    paint.clock = &clock;
    qApp->installEventFilter(&paint);

    VoIPBloc &voip = program->corePage()->voip();
    std::vector<double> onMainPage;
    std::vector<double> withCallScreen;
    for (auto _ : state) {
        if (!program->askPeerToCall()) {
            state.SkipWithError("the demo peer did not call");
            break;
        }
        if (!program->waitFor([&] { return paint.at >= 0; }, std::chrono::seconds(15))) {
            state.SkipWithError("the ringing bar was never painted");
            break;
        }
        qApp->removeEventFilter(&paint);
        InviteArrival::disarm();
        if (invite.at < 0) {
            state.SkipWithError("the INVITE's arrival was not seen");
            break;
        }
        state.SetIterationTime(double(paint.at - invite.at) / 1e9);
        state.counters["invite_to_ringing_bar_ms"] = double(paint.at - invite.at) / 1e6;

        // Answered as the ringing bar answers: switch to it and accept.
        const auto ringing = voip.state().callingCalls().entries();
        if (ringing.empty()) {
            state.SkipWithError("no ringing call");
            break;
        }
        const QString id = ringing.front()->id;
        voip.add(ChangeActiveControlVoipEvent{id});
        voip.add(AcceptCallControlVoIPEvent{id});
        if (!program->waitFor(
                [&] {
                    return voip.state().activeCall
                        && voip.state().activeCall->extendedStatus == ExtendedCallStatuses::progress;
                },
                std::chrono::seconds(15))) {
            state.SkipWithError("the call was not established");
            break;
        }
        spinFor(2000); // ICE, DTLS and the jitter buffers settle
        // First with the main page and its call bar, then with the call screen open.
        onMainPage = cpuPercentPerSecondByThread(5, "Program CPU on the main page");
        program->corePage()->callViewContext().openCallView(ringing.front()->number);
        if (!program->waitFor([&] { return program->root()->navigator().topRouteName() == "CallView"; },
                             std::chrono::seconds(5))) {
            state.SkipWithError("the call screen did not open");
            break;
        }
        spinFor(1000); // the screen's opening transition
        withCallScreen = cpuPercentPerSecondByThread(10, "Program CPU with the call screen");
        voip.add(EndCallControlVoIPEvent{id});
        program->waitFor([&] { return voip.state().calls().isEmpty(); }, std::chrono::seconds(10));
    }
    state.counters["program_cpu_percent_on_main_page"] = median(onMainPage);
    state.counters["program_cpu_percent_with_call_screen"] = median(withCallScreen);
}
BENCHMARK(BM_IncomingCallOnScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The demo peer calls, the manager answers in the ringing bar and hangs up on the call screen;
// false with the reason in `error`.
bool answerInTheBarAndHangUp(DemoProgram &program, QString &error)
{
    VoIPBloc &voip = program.corePage()->voip();
    const auto fail = [&](const char *why) {
        error = QString::fromLatin1(why);
        return false;
    };
    if (!program.askPeerToCall())
        return fail("the demo peer did not call");
    CoreCallingCallBarView *bar = nullptr;
    if (!program.waitFor(
            [&] {
                bar = program.corePage()->findChild<CoreCallingCallBarView *>();
                return bar && bar->isVisible() && bar->answer() && bar->answer()->isVisible();
            },
            std::chrono::seconds(15)))
        return fail("the ringing bar did not show");
    QTest::mouseClick(bar->answer(), Qt::LeftButton);
    CallView *screen = nullptr;
    if (!program.waitFor(
            [&] {
                screen = qobject_cast<CallView *>(program.topPage());
                return screen && voip.state().activeCall
                    && voip.state().activeCall->extendedStatus == ExtendedCallStatuses::progress;
            },
            std::chrono::seconds(15)))
        return fail("the call was not established on the call screen");
    spinFor(1000); // media flows
    QAbstractButton *hangUp = screen->actionButton(CallScreenAction::hangupCall);
    if (!hangUp)
        return fail("the call screen has no hang-up button");
    QTest::mouseClick(hangUp, Qt::LeftButton);
    if (!program.waitFor(
            [&] {
                return voip.state().calls().isEmpty() && media::WebRtcMediaSession::livePipelines() == 0
                    && !qobject_cast<CallView *>(program.topPage());
            },
            std::chrono::seconds(15)))
        return fail("the call did not end");
    return true;
}

// The resident memory once the ended calls no longer linger in the SIP stack (a bounded wait) and
// the screens closed with them are gone.
long settledResidentKb(DemoProgram &program)
{
    const auto linger = std::chrono::duration_cast<std::chrono::milliseconds>(sip::SipTimerValues{}.timeout())
        + std::chrono::seconds(10);
    program.waitFor(
        [] { return sip::SipCall::liveCount() == 0 && sip::SipTransactionLayer::liveTransactions() == 0; }, linger);
    spinFor(1000);
    return residentKb();
}

void BM_MemoryAfter25CallsThroughTheWindow(benchmark::State &state)
{
    auto program = signedInProgram(state);
    if (!program)
        return;
    const long signedIn = settledResidentKb(*program);
    QString error;
    // The first call loads the media plug-ins and opens the screens once.
    if (!answerInTheBarAndHangUp(*program, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const long afterFirst = settledResidentKb(*program);
    const long heapAfterFirst = heapInUseKb();
    const int poolsAfterFirst = PulseAudioServer::mappedPools();
    const auto widgetsAfterFirst = QApplication::allWidgets().size();
    const int cachedAfterFirst = program->services().get<TelephonyDataStoreRepository>().size();
    for (auto _ : state) {
        if (!answerInTheBarAndHangUp(*program, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    const long afterAll = settledResidentKb(*program);
    state.counters["rss_signed_in_kb"] = double(signedIn);
    state.counters["rss_after_call_1_kb"] = double(afterFirst);
    state.counters["rss_after_last_call_kb"] = double(afterAll);
    state.counters["rss_growth_kb"] = double(afterAll - afterFirst);
    // What the allocator hands out; the rest of the growth is memory it keeps for reuse.
    state.counters["heap_growth_kb"] = double(heapInUseKb() - heapAfterFirst);
    // Live counts after the run, beside their values after the first call.
    state.counters["widgets_after_call_1"] = double(widgetsAfterFirst);
    state.counters["widgets"] = double(QApplication::allWidgets().size());
    state.counters["pulse_pools_after_call_1"] = poolsAfterFirst;
    state.counters["pulse_pools"] = PulseAudioServer::mappedPools();
    state.counters["cached_numbers_after_call_1"] = cachedAfterFirst;
    state.counters["cached_numbers"] = program->services().get<TelephonyDataStoreRepository>().size();
    state.counters["calls"] = double(program->corePage()->voip().state().calls().size());
    state.counters["media_sessions"] = media::WebRtcMediaSession::liveSessions();
    state.counters["sip_calls"] = sip::SipCall::liveCount();
}
BENCHMARK(BM_MemoryAfter25CallsThroughTheWindow)->Iterations(25)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Debug mode writes a log file into the documents folder: a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", home.filePath(QStringLiteral("Documents")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
