// The call screens of the running program: its real root in this process, signed in against the demo
// environment (the demo service, its Kamailio and the demo peer, processes of their own), on the
// system clock. Two figures:
// - the time from the peer's INVITE reaching the program's SIP transport to the first paint of the
//   ringing bar (goal: within 100 ms);
// - the CPU of this process, that is the whole program, during an established call, first on the
//   main page with its call bar, then with the call screen open, measured as bench_call_cpu
//   measures a call end (goal: under 5 % of one core with the call screen open).

#include "app/qel_app.h"
#include "views/core/core_page.h"
#include "bloc/voip/voip_bloc.h"
#include "core/app_logs.h"
#include "core/clock.h"
#include "sip/sip_user_agent.h"
#include "support/demo_program.h"
#include "support/program_process.h"
#include "support/pulse_audio.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_cpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

void BM_IncomingCallOnScreen(benchmark::State &state)
{
    if (fakeServicePath().isEmpty()) {
        state.SkipWithError("merrow-fake-service is not built");
        return;
    }
    if (!PulseAudioServer::instance().ensureStarted()) {
        state.SkipWithError("needs PulseAudio");
        return;
    }
    // The program's lines are dropped as outside debug mode, unformatted.
    AppLogs::instance().ensureInitialized(false);
    DemoProgram program(TimeSource::system(), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    if (!program.startService() || !program.signIn()) {
        state.SkipWithError(program.error().toStdString().c_str());
        return;
    }
    spinFor(1000); // the main page settles: banners, the first state of every controller

    QElapsedTimer clock;
    clock.start();
    InviteArrival invite{.clock = &clock};
    invite.arm();
    RingingBarPaint paint;
    paint.clock = &clock;
    qApp->installEventFilter(&paint);

    VoIPBloc &voip = program.corePage()->voip();
    std::vector<double> onMainPage;
    std::vector<double> withCallScreen;
    for (auto _ : state) {
        if (!program.askPeerToCall()) {
            state.SkipWithError("the demo peer did not call");
            break;
        }
        if (!program.waitFor([&] { return paint.at >= 0; }, std::chrono::seconds(15))) {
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
        if (!program.waitFor(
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
        program.corePage()->callViewContext().openCallView(ringing.front()->number);
        if (!program.waitFor([&] { return program.root()->navigator().topRouteName() == "CallView"; },
                             std::chrono::seconds(5))) {
            state.SkipWithError("the call screen did not open");
            break;
        }
        spinFor(1000); // the screen's opening transition
        withCallScreen = cpuPercentPerSecondByThread(10, "Program CPU with the call screen");
        voip.add(EndCallControlVoIPEvent{id});
        program.waitFor([&] { return voip.state().calls().isEmpty(); }, std::chrono::seconds(10));
    }
    state.counters["program_cpu_percent_on_main_page"] = median(onMainPage);
    state.counters["program_cpu_percent_with_call_screen"] = median(withCallScreen);
}
BENCHMARK(BM_IncomingCallOnScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
