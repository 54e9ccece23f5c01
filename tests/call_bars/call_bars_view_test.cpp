// The call bars over the real call controller (fake SIP stack, virtual time), on a main page under
// a navigator whose call screen is a stand-in page.
#include "models/helpers/transformer_helper.h"
#include "support/voip_fixture.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/call_bars/core_call_bar_view.h"
#include "views/call_bars/core_call_row_view.h"
#include "views/call_bars/core_calling_call_bar_view.h"
#include "views/call_bars/core_waiting_call_list_call_bar_view.h"
#include "views/call_bars/core_waiting_calls_sheet_view.h"

#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// A window with a navigator on the main page, which holds the bars; opening the call screen pushes
// a stand-in page and records the number it was opened with.
struct BarsHarness {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Navigator> navigator;
    QStringList opened;
    bool pushOnOpen = true; // opening the call screen puts a page over the main page
    // The bars belong to their parent page, so this pointer does not own them. It turns null when
    // they are deleted.
    QPointer<CoreWaitingCallListCallBarView> bars;

    void open(VoIPBloc *voip, VirtualTimers &timers, bool showActive)
    {
        window = std::make_unique<QWidget>();
        // The snack bar host is tied to the window, and snackText() finds it again through the
        // same window.
        SnackBarHost::install(window.get(), timers);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        navigator = std::make_unique<Navigator>(stack, std::vector<Navigator::Route>{});
        // With no transition time a pushed page is in place at once, and no test has to step
        // through an animation.
        navigator->setPageTransition({.duration = 0ms});

        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The context carries plain pointers. The call controller and the navigator stay owned
        // elsewhere and must outlive the bars.
        CallViewContext context{
            .voip = voip,
            .navigator = navigator.get(),
            .openCallView =
                [this](const QString &number) {
                    // The number is recorded before the push is decided, so attempts are counted
                    // even when pushOnOpen is false.
                    opened << number;
                    if (pushOnOpen)
                        navigator->push(QStringLiteral("CallView"), new QWidget);
                },
        };
        bars = new CoreWaitingCallListCallBarView(context, timers.source(), showActive, page);
        column->addWidget(bars);
        // The stretch takes the spare height of the page, so the column does not have to hand it
        // to the bars, whose height the tests compare with 0, 60 and 120.
        column->addStretch();
        navigator->push(QStringLiteral("/core"), page);
        window->resize(400, 710);
        window->show();
    }

    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(window.get())->current();
        // No snack bar gives an empty string, so a test that expects a text fails on the
        // comparison and not on a null pointer.
        return bar ? bar->text() : QString();
    }
    // Whether the bar is shown in the stack (whether or not the window shows the main page).
    bool shows(QWidget *bar) const { return !bar->isHidden(); }
};

class CallBarsTest : public VoipFixture {
protected:
    CallBarsTest()
    {
        // The call controller has to exist before open(), which hands its raw pointer to the bars.
        makeBloc();
        settle();
    }
    ~CallBarsTest() override
    {
        // The window and its bars go first, while the call controller they point to is still
        // alive. settle() then runs whatever the teardown left pending.
        harness.window.reset();
        settle();
    }

    // May be called before or after calls are made: the bars have to draw calls that already exist
    // as well as those that arrive later.
    void open(bool showActive = true)
    {
        harness.open(bloc.get(), timers, showActive);
        settle();
    }
    // Valid only after open(); until then the pointer behind it is null.
    CoreWaitingCallListCallBarView &bars() { return *harness.bars; }
    void click(QWidget *widget)
    {
        // A failed check leaves only this helper, so the click is dropped and the test itself goes
        // on.
        ASSERT_TRUE(widget);
        // The corner is hit on purpose: a click in the centre of a bar could land on one of its
        // buttons or labels.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    // Expected names come from the same transformer, so the tests check which number is shown
    // without fixing its format.
    static QString pretty(const QString &number) { return TransformerHelper::prettyDirectionTransformer(number); }

    // Call 1 in conversation (answered from the ringing bar) and call 2, placed later, answered: the
    // first stays on hold.
    std::pair<std::shared_ptr<FakeSipCall>, std::shared_ptr<FakeSipCall>> conversationAndHeld()
    {
        auto first = talkingCall(QStringLiteral("1"), true);
        // The flag is false for a call placed from here and true for one ringing in.
        auto second = newCall(QStringLiteral("2"), false);
        // Both reports are made before settling, so the controller works through the hold and the
        // answer together and ends with call 2 active and call 1 held.
        stack().report(first, sip::SipCallStateKind::hold);
        stack().report(second, sip::SipCallStateKind::confirmed);
        settle();
        return {first, second};
    }

    // Both calls above and a third ringing in, with the sheet of every call open; the third call.
    std::shared_ptr<FakeSipCall> threeCallsWithTheSheetOpen()
    {
        conversationAndHeld();
        open();
        // The third call comes last because the waiting bar clicked next appears only once there
        // are three calls.
        auto third = newCall(QStringLiteral("3"), true);
        click(bars().waitingBar());
        return third;
    }

    BarsHarness harness;
};

} // namespace

TEST_F(CallBarsTest, AnIncomingCallAloneShowsTheBlueBarAndAnsweringSwitchesAcceptsAndOpensTheCallScreen)
{
    open();
    EXPECT_EQ(bars().height(), 0);
    auto call = newCall(QStringLiteral("1"), true);

    CoreCallingCallBarView *ringing = bars().ringingBar();
    ASSERT_TRUE(harness.shows(ringing));
    EXPECT_FALSE(harness.shows(bars().activeBar()));
    // Each bar is 60 high, so one bar gives 60 and two give 120 in the tests below.
    EXPECT_EQ(bars().height(), 60);
    // The colours are written as alpha, red, green, blue; the leading FF makes them fully opaque.
    EXPECT_EQ(ringing->color(), QColor::fromRgba(0xFF2F80ED));
    EXPECT_EQ(ringing->name()->fullText(), pretty("486001"));
    // The comparison is exact: the two spaces after "min" and the space at the end belong to the
    // text.
    EXPECT_EQ(ringing->subtitle()->fullText(), "Incoming call 00 min  00 sec ");
    EXPECT_FALSE(ringing->answer()->isHidden());
    EXPECT_FALSE(ringing->hangUp()->isHidden());

    // The clock is virtual, so two seconds of call time pass here without a real wait.
    advance(2s);
    EXPECT_EQ(ringing->subtitle()->fullText(), "Incoming call 00 min  02 sec ") << "redrawn every second";

    click(ringing->answer());
    EXPECT_EQ(activeId(), "1");
    EXPECT_TRUE(call->ops.contains("answer"));
    // Answering passes the caller's number to the call screen, whereas tapping the active bar or
    // the held row passes an empty one.
    EXPECT_EQ(harness.opened, QStringList({"486001"}));
}

TEST_F(CallBarsTest, AConversationAndACallRingingInShowTheGreenAndTheBlueBar)
{
    auto first = talkingCall(QStringLiteral("1"), true);
    open();
    auto second = newCall(QStringLiteral("2"), true);

    ASSERT_TRUE(harness.shows(bars().activeBar()));
    ASSERT_TRUE(harness.shows(bars().ringingBar()));
    EXPECT_EQ(bars().height(), 120);
    EXPECT_EQ(bars().activeBar()->color(), QColor::fromRgba(0xFF59B75C));
    EXPECT_EQ(bars().activeBar()->name()->fullText(), pretty("486001"));
    // Only the ending is compared, so the test does not depend on how long the conversation has
    // lasted.
    EXPECT_TRUE(bars().activeBar()->subtitle()->fullText().endsWith(" sec "));
    EXPECT_EQ(bars().ringingBar()->name()->fullText(), pretty("486002"));

    // The call screen shows its own call: only the one ringing over it stays.
    bars().setShowActive(false);
    EXPECT_TRUE(bars().activeBar()->isHidden());
    EXPECT_TRUE(harness.shows(bars().ringingBar()));
    EXPECT_EQ(bars().height(), 60);
    bars().setShowActive(true);
    EXPECT_EQ(bars().height(), 120);

    click(bars().ringingBar()->hangUp());
    // 486 is SIP's Busy Here: the unanswered call is refused with a status, while the answered one
    // is ended by a plain hangup further down.
    EXPECT_TRUE(second->ops.contains("terminate 486")) << second->ops.join(", ").toStdString();

    click(bars().activeBar());
    // The list has one entry that is an empty string: the call screen was opened once, without a
    // number.
    EXPECT_EQ(harness.opened, QStringList({""}));
    // The first click pushed the call screen over the main page, so this one goes to a bar that is
    // covered and must not open it again.
    click(bars().activeBar());
    EXPECT_EQ(harness.opened.size(), 1) << "not again over the call screen";

    click(bars().activeBar()->hangUp());
    EXPECT_TRUE(first->ops.contains("hangup")) << first->ops.join(", ").toStdString();
}

TEST_F(CallBarsTest, AConversationAndAHeldCallShowTheHeldRowWhoseTransferJoinsThem)
{
    auto [first, second] = conversationAndHeld();
    open();
    // Everything below relies on call 2 being the active one and call 1 the held one.
    ASSERT_EQ(activeId(), "2");

    CoreCallRowView *held = bars().heldRow();
    ASSERT_TRUE(harness.shows(bars().activeBar()));
    ASSERT_TRUE(harness.shows(held));
    EXPECT_EQ(bars().height(), 120);
    EXPECT_EQ(held->color(), QColor::fromRgba(0xFFF7DC88));
    EXPECT_EQ(held->name()->fullText(), pretty("486001"));
    EXPECT_EQ(held->status()->fullText(), "On hold");
    EXPECT_TRUE(held->secondLine()->fullText().endsWith(" sec "));
    ASSERT_FALSE(held->transfer()->isHidden());
    // Transfer is possible here because both calls are answered. With a third call ringing, the
    // same button is shown greyed and disabled.
    EXPECT_TRUE(held->transfer()->isEnabled());
    EXPECT_EQ(held->transfer()->color(), QColor::fromRgba(0xFF1D221D));
    EXPECT_TRUE(held->answer()->isHidden());

    click(held->transfer());
    EXPECT_EQ(harness.snackText(), "Transfer to " + pretty("486002"));
    // The refer goes out on the held call and names the other party: call 1 is sent to 486002, the
    // number of active call 2.
    EXPECT_TRUE(first->ops.contains("session refer 486002")) << first->ops.join(", ").toStdString();
}

TEST_F(CallBarsTest, TappingTheHeldRowSwitchesToItAndOpensTheCallScreen)
{
    auto [first, second] = conversationAndHeld();
    open();
    click(bars().heldRow());
    EXPECT_EQ(activeId(), "1");
    // Switching swaps the two: the active call is put on hold and the held one is resumed. Their
    // order is not checked here.
    EXPECT_TRUE(second->ops.contains("hold"));
    EXPECT_TRUE(first->ops.contains("unhold"));
    EXPECT_EQ(harness.opened, QStringList({""}));
}

TEST_F(CallBarsTest, AThirdCallRingingReplacesTheHeldRowByTheWaitingBarWhoseSheetListsEveryCall)
{
    conversationAndHeld();
    open();
    auto third = newCall(QStringLiteral("3"), true);

    EXPECT_TRUE(harness.shows(bars().activeBar()));
    EXPECT_TRUE(bars().ringingBar()->isHidden()) << "three calls";
    EXPECT_TRUE(bars().heldRow()->isHidden());
    ASSERT_TRUE(harness.shows(bars().waitingBar()));
    EXPECT_EQ(bars().waitingBar()->color(), QColor::fromRgba(0xFFF7DC88));
    // The active call is not counted: three calls less the active one leave two.
    EXPECT_EQ(bars().waitingText()->fullText(), "2 calls waiting") << "the ringing and the held call";
    // The active bar and the waiting bar, 60 each. The bar does not grow with the number of calls
    // behind it.
    EXPECT_EQ(bars().height(), 120);

    click(bars().waitingBar());
    ASSERT_TRUE(bars().isSheetOpen());
    CoreWaitingCallsSheetView *sheet = bars().sheetContent();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 3u);
    QStringList order;
    for (CoreCallRowView *row : sheet->rows())
        order << row->call()->id;
    // The rows keep the order in which the calls were made, although call 2 is the active one.
    // Other tests rely on this when they pick a row by index.
    EXPECT_EQ(order, QStringList({"1", "2", "3"}));

    CoreCallRowView *held = sheet->rows()[0];
    EXPECT_FALSE(held->transfer()->isHidden());
    EXPECT_FALSE(held->transfer()->isEnabled()) << "a call rings";
    EXPECT_EQ(held->transfer()->color(), QColor::fromRgba(0xFF979797));
    // Row 1 is the active call: it has the green of the active bar and no transfer button, since
    // transfer is offered on the held call.
    EXPECT_EQ(sheet->rows()[1]->color(), QColor::fromRgba(0xFF59B75C));
    EXPECT_TRUE(sheet->rows()[1]->transfer()->isHidden());
    EXPECT_EQ(sheet->rows()[2]->color(), QColor::fromRgba(0xFF2F80ED));
    EXPECT_FALSE(sheet->rows()[2]->answer()->isHidden());
    EXPECT_EQ(sheet->rows()[2]->status()->fullText(), "Incoming call ");

    // Redrawn every second while open, so the durations move on.
    const int redraws = sheet->redraws();
    const QString before = held->secondLine()->fullText();
    advance(1s);
    // Exactly one redraw per second: a second timer left running would make the count grow faster.
    EXPECT_EQ(sheet->redraws(), redraws + 1);
    EXPECT_NE(held->secondLine()->fullText(), before);
    advance(1s);
    EXPECT_EQ(sheet->redraws(), redraws + 2);

    // A tap on the scrim closes it and its timer.
    QTest::mouseClick(bars().sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_FALSE(bars().isSheetOpen());
    // The sheet pointer must be null as well, not just reported as closed.
    EXPECT_EQ(bars().sheet(), nullptr);
    Q_UNUSED(third);
}

TEST_F(CallBarsTest, TheSheetFollowsTheCallsAndClosesWhenTheLastCallEnds)
{
    auto [first, second] = conversationAndHeld();
    open();
    auto third = newCall(QStringLiteral("3"), true);
    click(bars().waitingBar());
    // Held through a QPointer, so the test can later tell that the sheet was really deleted and
    // not merely closed.
    QPointer<CoreWaitingCallsSheetView> sheet = bars().sheetContent();
    ASSERT_TRUE(sheet);
    // The height with three rows, kept to show that the panel shrinks once a row is gone.
    const int panel = bars().sheet()->panelRect().height();

    stack().report(third, sip::SipCallStateKind::ended);
    settle();
    ASSERT_TRUE(bars().isSheetOpen()) << "two calls are left";
    // Steps past the next one-second redraw before the rows are counted.
    advance(1s);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().size(), 2u);
    EXPECT_LT(bars().sheet()->panelRect().height(), panel) << "the panel fits the rows left";

    stack().report(first, sip::SipCallStateKind::ended);
    // Both calls end before the controller settles, so the sheet has to cope with its last two
    // rows going at once.
    stack().report(second, sip::SipCallStateKind::ended);
    settle();
    ASSERT_TRUE(state().calls().isEmpty());
    EXPECT_FALSE(bars().isSheetOpen());
    // Objects given to deleteLater() go only when their deferred delete event is delivered. It is
    // sent by hand here, so the pointer can turn null before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet) << "the sheet is gone";
    EXPECT_EQ(bars().height(), 0);
    advance(3s); // no timer is left to redraw a sheet that is gone
}

TEST_F(CallBarsTest, AnsweringFromTheSheetClosesItSwitchesAndOpensTheCallScreen)
{
    auto third = threeCallsWithTheSheetOpen();
    ASSERT_TRUE(bars().sheetContent());
    // Index 2 is the third call, the one still ringing, as the rows follow the order 1, 2, 3.
    click(bars().sheetContent()->rows()[2]->answer());
    EXPECT_FALSE(bars().isSheetOpen());
    EXPECT_TRUE(third->ops.contains("answer"));
    EXPECT_EQ(activeId(), "3");
    // Answering from a row passes the number just as the ringing bar does: 48600 and id 3 give
    // 486003.
    EXPECT_EQ(harness.opened, QStringList({"486003"}));
}

TEST_F(CallBarsTest, EscapeClosesTheSheetAndHangingUpARowEndsItsCall)
{
    auto third = threeCallsWithTheSheetOpen();
    ASSERT_TRUE(bars().sheet());
    click(bars().sheetContent()->rows()[2]->hangUp());
    // The row's button reaches the ringing call as "hangup", while the ringing bar's button gives
    // "terminate 486".
    EXPECT_TRUE(third->ops.contains("hangup")) << "the active call is confirmed: the stack refuses it";

    // No end of the call has been reported, so the sheet is still there to receive the key.
    QTest::keyClick(bars().sheet(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(bars().isSheetOpen());
}

TEST_F(CallBarsTest, ACallStartedFromALinkOpensTheCallScreenOnce)
{
    harness.pushOnOpen = false; // the main page stays on top: only the bar's own guard holds
    open();
    auto ordinary = newCall(QStringLiteral("1"), false);
    EXPECT_TRUE(harness.opened.isEmpty()) << "an ordinary call opens nothing";
    // The ordinary call is ended first, so the call from the link is alone and gets the ringing
    // bar checked below.
    stack().report(ordinary, sip::SipCallStateKind::ended);
    settle();

    bloc->handleDeepLinkNumber(QStringLiteral("380501234567"));
    settle();
    // The controller must have placed the linked call itself. Only then does the next line report
    // a call with the same number from the stack.
    ASSERT_EQ(stack().placed.size(), 1);
    newCall(QStringLiteral("2"), false, QStringLiteral("380501234567"));
    ASSERT_TRUE(harness.shows(bars().ringingBar()));
    // The screen opened without a tap, once and with an empty number.
    EXPECT_EQ(harness.opened, QStringList({""}));

    // Drawn again for the same state: still once.
    bars().setShowActive(false);
    // Hiding and showing the active bar makes the bars draw the same call again, and the three
    // seconds below add the timed redraws. None of them may add a second entry.
    bars().setShowActive(true);
    settle();
    advance(3s);
    EXPECT_EQ(harness.opened, QStringList({""}));
}
