// SIGTERM to a signed-in program in the middle of a call: its real root against the demo environment
// (the demo service, its Kamailio and the demo peer in processes of their own). Nobody is asked:
// the peer hears BYE, the SIP login is unregistered and the event loop ends within seconds.

#include "bloc/voip/voip_bloc.h"
#include "support/demo_program.h"
#include "support/fake_caller_info.h"
#include "support/kamailio_agent.h"
#include "support/kamailio_harness.h"
#include "support/program_process.h"
#include "support/pulse_audio.h"
#include "support/virtual_time.h"
#include "ui/buttons/phone_buttons.h"
#include "views/core/core_close_app_dialog_view.h"
#include "views/core/core_page.h"
#include "views/dialer/dialer_view.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The test process hosts the program itself while the service runs beside it, so the test reads
// the program's state directly but learns what the peer and the SIP server saw only from the
// service's output.
class ProgramShutdown : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (fakeServicePath().isEmpty())
            GTEST_SKIP() << "merrow-fake-service is not built";
        if (!KamailioHarness::available())
            GTEST_SKIP() << "kamailio is not installed: run scripts/setup";
        REQUIRE_PULSE_AUDIO();
        ASSERT_TRUE(program.startService()) << program.error().toStdString();
        // A failed assertion or a skip in here keeps the test body from running, so the body can
        // rely on a signed-in program.
        ASSERT_TRUE(program.signIn()) << program.error().toStdString();
    }
    void TearDown() override
    {
        // Also reached when SetUp fails; a skipped test prints nothing.
        if (HasFailure())
            std::cerr << "service output:\n" << program.service().output().toStdString() << "\n";
    }
    // One step moves virtual time by 10 ms. Events are processed before it, so pending work can
    // set its timers, and after it, so what those timers post is delivered.
    void pump()
    {
        QCoreApplication::processEvents();
        timers.advance(10ms);
        QCoreApplication::processEvents();
    }
    bool unregistered()
    {
        // Matches a zero expiry only: "Expires: 3600" already fails at its first digit.
        static const QRegularExpression line(QStringLiteral("REGISTER of sip:101-201@\\S+ saved, Expires: 0\\b"));
        return line.match(QString::fromUtf8(program.service().output())).hasMatch();
    }

    // Order matters: timers refers to clock and program takes its timers from there, so program
    // must be built last and destroyed first.
    VirtualClock clock;
    VirtualTimers timers{clock};
    DemoProgram program{timers.source(), [this] { pump(); }};
};

} // namespace

TEST_F(ProgramShutdown, SigtermDuringACallEndsItUnregistersAndQuitsWithoutAsking)
{
    auto *dialer = program.corePage()->findChild<DialerView *>();
    ASSERT_NE(dialer, nullptr);
    ASSERT_TRUE(program.waitFor([&] { return dialer->isVisible(); }, kNetworkWait));
    QTest::keyClicks(dialer->field(), QStringLiteral("+") + FakeCallerInfo{}.knownCallerId);
    QTest::mouseClick(dialer->controls()->middleButton(), Qt::LeftButton);
    VoIPBloc &voip = program.corePage()->voip();
    ASSERT_TRUE(program.waitFor(
        [&] {
            const ExtendedCall *call = voip.state().activeCall.get();
            return call && call->extendedStatus == ExtendedCallStatuses::progress;
        },
        20s));
    // Rules out an earlier unregistration, so the match awaited below can only come from the
    // shutdown.
    ASSERT_FALSE(unregistered());

    QElapsedTimer took;
    // Real time, not the virtual clock, and started before the signal so that the handler's own
    // work counts.
    took.start();
    ::raise(SIGTERM);
    EXPECT_TRUE(program.waitFor([&] { return program.system().quits == 1; }, 5s)) << "the event loop did not end";
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(program.service().waitForOutput("demo peer: call with 101-201 ended by the other side", 5s));
    EXPECT_TRUE(program.waitFor([&] { return unregistered(); }, 5s));
    // Nothing asked: no close dialog was shown.
    auto *closeView = program.corePage() ? program.corePage()->findChild<CoreCloseAppDialogView *>() : nullptr;
    // The page or the view may be gone by now, which also means no dialog.
    EXPECT_TRUE(!closeView || !closeView->isDialogShown());
}
