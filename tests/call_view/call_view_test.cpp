// The call screen over the real call controller (fake SIP stack, virtual time), in a window with a
// navigator whose first page stands for the main page.
#include "app/call_routes.h"
#include "support/core_fixture.h"
#include "support/voip_fixture.h"
#include "support/wait.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/contact_book/contact_book_view.h"
#include "views/call/call_view.h"
#include "views/tessar_info_crm/tessar_info_crm_view.h"
#include "views/tessar_info_qel/tessar_info_qel_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

using Status = ExtendedCallStatuses;

// A window with a navigator on the main page and the call screen pushed over it, with parts that
// record what the screen tells them.
struct ScreenHarness {
    // The last entry is what the bars were told most recently, the first what they were created
    // with.
    std::vector<bool> barsShowActive; // at creation, then every time the screen tells the bars
    QStringList crmMade;
    QStringList crmSet;
    QStringList qelMade; // "clientId|number"
    QStringList qelSet;
    int dialersMade = 0;
    int contactBooks = 0;
    QWidget *contactBookParent = nullptr;
    QStringList clipboard;
    std::vector<SMSMessengerDialogChatArgs> smsChats;
    int qelHeight = 0; // a tall analytics part makes the body scroll
    int qelMinimumWidth = 0; // a wide one must not push the screen aside

    // Declared before the navigator, so it is destroyed after it; the navigator works on a stack
    // that lives inside this window.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Navigator> navigator;
    // Turns null when the page is deleted, which can happen as soon as the navigator has popped
    // it. That is why action() checks it.
    QPointer<CallView> view;

    // The lambdas keep a pointer to the harness, so it must stay in place and outlive the screen.
    // Making a part and updating it are recorded in separate lists, which lets tests tell a part
    // made anew from one that was merely told a new value.
    CallViewParts parts()
    {
        return CallViewParts{
            .callBars =
                [this](QWidget *parent, bool showActive) {
                    barsShowActive.push_back(showActive);
                    auto *bars = new QWidget(parent);
                    // No height, so the bars take no room from the body in tests that measure or
                    // scroll.
                    bars->setFixedHeight(0);
                    return bars;
                },
            .setCallBarsShowActive = [this](QWidget *, bool showActive) { barsShowActive.push_back(showActive); },
            .dialer =
                [this](QWidget *parent) {
                    ++dialersMade;
                    auto *dialer = new QLabel(QStringLiteral("keypad"), parent);
                    // The name by which a test recognises this part inside the sheet.
                    dialer->setObjectName(QStringLiteral("dialerPart"));
                    return dialer;
                },
            .crmInfo =
                [this](QWidget *parent, const QString &number) {
                    crmMade << number;
                    return new QLabel(QStringLiteral("CRM"), parent);
                },
            .setCrmNumber = [this](QWidget *, const QString &number) { crmSet << number; },
            .qelInfo =
                [this](QWidget *parent, const QString &clientId, const QString &number) {
                    qelMade << clientId + QStringLiteral("|") + number;
                    auto *part = new QLabel(QStringLiteral("analytics"), parent);
                    // Both sizes are read when the part is made, so a test has to set them before
                    // it opens the screen.
                    part->setMinimumHeight(qelHeight);
                    part->setMinimumWidth(qelMinimumWidth);
                    return part;
                },
            .setQelClientId = [this](QWidget *, const QString &clientId) { qelSet << clientId; },
            .openContactBook =
                [this](const CallViewContext &, QWidget *sheetParent) {
                    ++contactBooks;
                    contactBookParent = sheetParent;
                },
        };
    }

    // Must be called after makeWindow(), because it copies the navigator's pointer. Core may be
    // null for a screen without a main controller.
    CallViewContext context(VoIPBloc *voip, CoreBloc *core)
    {
        return CallViewContext{
            .voip = voip,
            .core = core,
            .navigator = navigator.get(),
            .openCallView = [](const QString &) {},
            .openSmsChat = [this](const SMSMessengerDialogChatArgs &args) { smsChats.push_back(args); },
        };
    }

    // Sets up a window with one page below the call screen, so depth 2 means that the screen is
    // open and depth 1 that it has gone. Called again it replaces the window, which tests use to
    // try several sizes.
    void makeWindow(Timers &timers, QSize size)
    {
        window = std::make_unique<QWidget>();
        SnackBarHost::install(window.get(), timers);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the page is as wide as the window, which the width checks rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        navigator = std::make_unique<Navigator>(stack, std::vector<Navigator::Route>{});
        // Pushes and pops then take no time of their own, and the depth can be checked right after
        // them.
        navigator->setPageTransition({.duration = 0ms});
        navigator->push(QStringLiteral("/core"), new QWidget);
        window->resize(size);
        window->show();
    }

    // Makes a new window, then the screen in it. The clipboard in the dependencies is replaced by
    // the recorder, so callers can leave it empty.
    void open(VoIPBloc *voip, CoreBloc *core, CallView::Dependencies dependencies, Timers &timers,
              std::optional<QString> number = std::nullopt, QSize size = QSize(400, 710))
    {
        makeWindow(timers, size);
        dependencies.setClipboard = [this](const QString &text) { clipboard << text; };
        view = new CallView(context(voip, core), std::move(number), parts(), std::move(dependencies));
        // The navigator takes the page into its stack; the harness keeps no more than a guarded
        // pointer to it.
        navigator->push(CallView::routeName(), view);
        QCoreApplication::processEvents();
    }

    // Null both when the screen has gone and when it shows no such control, so a test can also use
    // it to check that a control is absent.
    QAbstractButton *action(CallScreenAction which) const { return view ? view->actionButton(which) : nullptr; }
    // An empty string stands for no snack bar, which keeps callers free of null checks.
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(window.get())->current();
        return bar ? bar->text() : QString();
    }
    // Finds a part by its object name and type. The screen must be open, and the result is null
    // when either does not match.
    template <class W>
    W *child(const char *name) const
    {
        return view->findChild<W *>(QString::fromLatin1(name));
    }
};

// Runs the screen over a real controller without a main controller, and gives tests short steps
// for the usual call states.
class CallViewTest : public VoipFixture {
protected:
    CallViewTest()
    {
        // The signed-in account's site, shown as the line's host.
        std::optional<User> user = services.get<UserDataProvider>().getUser();
        // The host is stored before the controller is made, so the account has it from the start.
        // The fixture must have a signed-in user, since the optional is dereferenced here.
        user->host = QStringLiteral("shop.example.test");
        services.get<UserDataProvider>().setUser(*user);
        makeBloc();
        settle();
    }

    // May be called repeatedly in one test: each time it makes a new window and a new screen over
    // the same controller and its calls.
    void open(std::optional<QString> number = std::nullopt, QSize size = QSize(400, 710))
    {
        screen.open(bloc.get(), nullptr, {timers.source(), {}}, timers, std::move(number), size);
        settle();
    }
    // Clicks the control as a user would, so it must be on the screen at that moment. A missing
    // control ends this helper but not the test that called it, because an assertion returns just
    // from its own function.
    void press(CallScreenAction which)
    {
        QAbstractButton *button = screen.action(which);
        ASSERT_TRUE(button) << "no control " << int(which);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // A call ringing in, shown on the screen (as a tap on its ringing bar does).
    std::shared_ptr<FakeSipCall> ringingCall(const QString &id, const QString &user = {})
    {
        auto call = newCall(id, true, user);
        // The screen shows the active call, and this event is what makes the ringing one active.
        bloc->add(ChangeActiveControlVoipEvent(id));
        settle();
        return call;
    }
    // The next tick of the call ticker renders the screen again.
    void nextTick() { advance(1s); }
    TelephonyDataStoreRepository &callerData() { return services.get<TelephonyDataStoreRepository>(); }

    ScreenHarness screen;
};

} // namespace

// With no call yet there is nothing to end either, so the screen must not begin its timed close.
TEST_F(CallViewTest, OpenedBeforeAnyCallIsWhiteWithoutActionsOrCrm)
{
    open();
    CallView *view = screen.view;
    EXPECT_EQ(view->model().background, QColor(Qt::white));
    // Reads a pixel near the lower right corner, so the colour is checked as painted and not just
    // in the model.
    EXPECT_EQ(view->grab().toImage().pixelColor(view->width() - 2, view->height() - 2), QColor(Qt::white));
    EXPECT_EQ(screen.child<QLabel>("callViewStatus")->text(), "");
    EXPECT_EQ(screen.child<QLabel>("callViewDuration")->text(), "");
    EXPECT_FALSE(view->actionBar()->isVisible());
    EXPECT_EQ(view->crmPart(), nullptr);
    EXPECT_TRUE(screen.crmMade.isEmpty());
    // The analytics part is made even without a call, with an empty client id and an empty number;
    // the CRM part is not made at all.
    EXPECT_EQ(screen.qelMade, QStringList({"|"}));
    EXPECT_FALSE(view->isClosePending());
    // Well beyond the three seconds after which an ended call would close the screen.
    advance(10s);
    EXPECT_EQ(screen.navigator->depth(), 2);
}

// Covers both halves of the end: what the screen shows while it waits, and the moment it leaves.
TEST_F(CallViewTest, TheLastCallEndingTurnsTheScreenToEndedAndPopsThreeSecondsLater)
{
    auto call = talkingCall(QStringLiteral("1"), true);
    open();
    CallView *view = screen.view;
    EXPECT_EQ(view->model().background, QColor::fromRgba(0xFF59B75C));
    EXPECT_EQ(screen.child<QLabel>("callViewStatus")->text(), "Progress");
    EXPECT_TRUE(view->actionBar()->isVisible());

    stack().report(call, sip::SipCallStateKind::ended);
    settle();
    // The close is tied to the last call, so the test first makes sure that none is left.
    ASSERT_TRUE(state().calls().isEmpty());
    EXPECT_EQ(view->model().background, QColor::fromRgba(0xFF4FA352));
    EXPECT_EQ(view->model().icon, CallerBoxIcon::hangUp);
    EXPECT_EQ(screen.child<QLabel>("callViewStatus")->text(), "Ended");
    EXPECT_FALSE(view->actionBar()->isVisible());
    EXPECT_TRUE(view->isClosePending());

    // Stops 100 ms short of the three seconds and then completes them, which pins the delay from
    // both sides.
    advance(2900ms);
    EXPECT_EQ(screen.navigator->depth(), 2);
    advance(100ms);
    EXPECT_EQ(screen.navigator->depth(), 1);
    EXPECT_EQ(screen.navigator->topRouteName(), "/core");
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    // Keyed by the widget; watch() puts each at zero, and watching one again starts its count
    // anew.
    std::map<QObject *, int> paints;
    void watch(QWidget *widget)
    {
        paints[widget] = 0;
        widget->installEventFilter(this);
    }
    // Returning false lets the event go on to the widget, so counting does not alter what is
    // painted.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// The duration changes every second for as long as the call lasts: only what shows it repaints,
// not the whole screen with its controls and caller information.
TEST_F(CallViewTest, EachSecondRepaintsTheDurationAndANewColourTheWholeScreen)
{
    auto call = talkingCall(QStringLiteral("1"), true);
    open();
    // A window that is not exposed gets no paint events, and the counts below would stay at zero.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.window.get()));
    QTest::qWait(50); // the first frame
    auto *duration = screen.child<QLabel>("callViewDuration");
    QAbstractButton *hangUp = screen.action(CallScreenAction::hangupCall);
    ASSERT_TRUE(hangUp);
    // Watching begins after the first frame, so the initial painting of the screen is not counted.
    PaintCounter counter;
    counter.watch(duration);
    counter.watch(hangUp);
    counter.watch(screen.view);

    for (int second = 1; second <= 3; ++second) {
        const QString before = duration->text();
        nextTick();
        // The text has to change on each tick; otherwise a missing repaint would be no fault and
        // the wait below would fail for the wrong reason.
        ASSERT_NE(duration->text(), before);
        // The tick itself is virtual, but painting goes through the real event loop, hence the
        // wait with a limit. At least one paint per second is asked for, as a widget may be
        // painted more often.
        ASSERT_TRUE(waitUntil([&] { return counter.paints[duration] >= second; }, 2s));
    }
    // The button stands for the parts that do not show the duration: three ticks must not have
    // touched it.
    EXPECT_EQ(counter.paints[hangUp], 0);

    // The call ends: the screen turns to its ended colour.
    const int screenPaints = counter.paints[screen.view];
    stack().report(call, sip::SipCallStateKind::ended);
    settle();
    // Compared with the count taken just before the end, as the ticks may already have painted the
    // screen.
    EXPECT_TRUE(waitUntil([&] { return counter.paints[screen.view] > screenPaints; }, 2s));
}

// A new call must cancel the timer that is already running, not just change what is shown.
TEST_F(CallViewTest, ANewCallWithinTheThreeSecondsKeepsTheScreen)
{
    auto call = talkingCall(QStringLiteral("1"), true);
    open();
    stack().report(call, sip::SipCallStateKind::ended);
    settle();
    ASSERT_TRUE(screen.view->isClosePending());

    // Two of the three seconds are gone, so without the cancellation the screen would leave one
    // second later.
    advance(2s);
    newCall(QStringLiteral("2"), true);
    EXPECT_FALSE(screen.view->isClosePending());
    EXPECT_EQ(activeId(), "2");
    // The ringing colour has replaced that of the ended call.
    EXPECT_EQ(screen.view->model().background, QColor::fromRgba(0xFF2F80ED));
    // Long enough for a timer left behind by the first call to have fired.
    advance(10s);
    EXPECT_EQ(screen.navigator->depth(), 2);
}

// The pop is immediate, with no time advanced, and the pending close is gone, so it cannot pop the
// page below later on.
TEST_F(CallViewTest, TheBackArrowCancelsTheCloseAndPops)
{
    auto call = talkingCall(QStringLiteral("1"), true);
    open();
    stack().report(call, sip::SipCallStateKind::ended);
    settle();
    ASSERT_TRUE(screen.view->isClosePending());
    QTest::mouseClick(screen.child<QToolButton>("callViewBack"), Qt::LeftButton);
    EXPECT_FALSE(screen.view->isClosePending());
    EXPECT_EQ(screen.navigator->depth(), 1);
}

// Extension 101 has a client id stored on purpose, to show that the screen ignores it for an
// internal number in the analytics part as well as in the message.
TEST_F(CallViewTest, AnInternalNumberGetsNoCrmAndNoClientId)
{
    auto call = ringingCall(QStringLiteral("1"), QStringLiteral("101"));
    callerData().setTelephonyData(QStringLiteral("101"), {.clientId = QStringLiteral("GA1.2.3")});
    // Opened while the call is still ringing, so the parts live through the change to a running
    // call and could be told something new on the way.
    open();
    bloc->add(AcceptCallControlVoIPEvent(QStringLiteral("1")));
    settle();
    stack().report(call, sip::SipCallStateKind::confirmed);
    settle();
    ASSERT_EQ(statusOf("1"), Status::progress);
    EXPECT_EQ(screen.view->crmPart(), nullptr);
    EXPECT_TRUE(screen.crmMade.isEmpty());
    // No client id before the bar, the extension after it.
    EXPECT_EQ(screen.qelMade, QStringList({"|101"}));
    EXPECT_TRUE(screen.qelSet.isEmpty());

    press(CallScreenAction::sendSms);
    ASSERT_EQ(screen.smsChats.size(), 1u);
    EXPECT_EQ(screen.smsChats[0].number, "101");
    EXPECT_EQ(screen.smsChats[0].googleClientId, "");
}

// The route's number bridges the time until the screen has rendered the call. From then on the
// caller information follows the active call.
TEST_F(CallViewTest, TheRouteNumberCountsForTheFirstFrameOnlyAndTheInformationFollowsTheCall)
{
    // The same number as the route's, but written without plus, blanks and brackets, so the two
    // sources can be told apart in the records.
    newCall(QStringLiteral("1"), false, QStringLiteral("380501234567"));
    open(QStringLiteral("+38 (050) 123-45-67"));
    EXPECT_EQ(screen.crmMade, QStringList({"+38 (050) 123-45-67"}));
    EXPECT_EQ(screen.qelMade, QStringList({"|+38 (050) 123-45-67"}));
    EXPECT_FALSE(screen.view->routeNumber().has_value()) << "cleared after the first frame";

    // Stored after the screen has opened, the way a late answer about the caller would arrive; the
    // next tick picks it up.
    callerData().setTelephonyData(QStringLiteral("380501234567"), {.clientId = QStringLiteral("GA1.2.3")});
    nextTick();
    EXPECT_EQ(screen.crmSet, QStringList({"380501234567"}));
    EXPECT_EQ(screen.qelSet, QStringList({"GA1.2.3"}));
    // A second tick with nothing new. The parts are updated on a change and are neither told again
    // nor made again.
    nextTick();
    EXPECT_EQ(screen.crmSet.size(), 1) << "told only of a change";
    EXPECT_EQ(screen.crmMade.size(), 1) << "made once";
}

// Without a number that was called, the box reads "From" the account's host. Once that number is
// known it turns to "To" and shows the number formatted.
TEST_F(CallViewTest, TheCallerBoxReadsToOrFromTheAccountsHost)
{
    ringingCall(QStringLiteral("1"), QStringLiteral("380501234567"));
    open();
    EXPECT_EQ(screen.view->model().line, "From: shop.example.test");
    EXPECT_FALSE(screen.child<QLabel>("callerBoxTo")->isVisible());

    // The last value is the number that was called; the two left empty are not needed for this
    // line.
    bloc->add(SetClientDataFromTelephonyEvent{QStringLiteral("380501234567"), QString(), QString(),
                                              QStringLiteral("380441234567")});
    nextTick();
    EXPECT_EQ(screen.view->model().line, "To: shop.example.test");
    EXPECT_TRUE(screen.child<QLabel>("callerBoxTo")->isVisible());
    EXPECT_EQ(screen.child<QLabel>("callerBoxTo")->text(), "+380 44 123 4567");
}

// The two limits leave a gap between 30 and 50 in which the last decision stays, so small
// movements do not make the active call flicker in the bars.
TEST_F(CallViewTest, ScrollingPast50ShowsTheActiveCallInTheBarsAtTheNextBuildAndBelow30HidesIt)
{
    screen.qelHeight = 1500;
    talkingCall(QStringLiteral("1"), true);
    open();
    QScrollBar *scroll = screen.view->body()->verticalScrollBar();
    // A scroll bar cuts values to its maximum, so a body that is too short would never reach 60.
    ASSERT_GT(scroll->maximum(), 60);
    EXPECT_EQ(screen.barsShowActive.front(), false);

    scroll->setValue(60);
    // The flag follows the scroll bar at once, while the bars hear of it when the screen is next
    // built.
    EXPECT_TRUE(screen.view->scrollFlag());
    EXPECT_FALSE(screen.barsShowActive.back()) << "read at the next build";
    nextTick();
    EXPECT_TRUE(screen.barsShowActive.back());

    // 40 lies between the limits: below the 50 that shows the call but not below the 30 that hides
    // it, so the bars keep showing it.
    scroll->setValue(40);
    nextTick();
    EXPECT_TRUE(screen.barsShowActive.back());
    scroll->setValue(20);
    nextTick();
    EXPECT_FALSE(screen.barsShowActive.back());
}

// The plus sign is taken off before copying, and the snack bar confirms it.
TEST_F(CallViewTest, CopyPutsTheClearedNumberOnTheClipboardAndSaysSo)
{
    ringingCall(QStringLiteral("1"), QStringLiteral("+380501234567"));
    open();
    QTest::mouseClick(screen.child<QToolButton>("callViewCopyNumber"), Qt::LeftButton);
    EXPECT_EQ(screen.clipboard, QStringList({"380501234567"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.snackText(), "Number copied to clipboard");
}

// Each control sends its operations to the stack, but the control shown changes with what the
// stack reports and not with the press itself.
TEST_F(CallViewTest, MuteAndHoldControlsSendTheirPairsAndFollowTheStacksReport)
{
    auto call = talkingCall(QStringLiteral("1"), true);
    open();
    struct Step {
        CallScreenAction press;
        QStringList ops;
        sip::SipCallStateKind report; // what the stack reports next
        CallScreenAction shown;       // the control shown in its place then
    };
    // The steps form one sequence: each presses the control that the one before left on the
    // screen, so they cannot be reordered. Muting also releases a hold first, and pausing unmutes
    // before it holds.
    const Step steps[] = {
        {CallScreenAction::mute, {"unhold", "mute 1 0"}, sip::SipCallStateKind::muted, CallScreenAction::unmute},
        {CallScreenAction::unmute, {"unmute 1 1"}, sip::SipCallStateKind::unmuted, CallScreenAction::mute},
        {CallScreenAction::pause, {"unmute 1 1", "hold"}, sip::SipCallStateKind::hold, CallScreenAction::play},
        {CallScreenAction::play, {"unhold"}, sip::SipCallStateKind::unhold, CallScreenAction::pause},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(int(step.press));
        // Emptied so that each step compares its own operations and not those of the steps before.
        call->ops.clear();
        press(step.press);
        EXPECT_EQ(call->ops, step.ops);
        // Set directly on the call, without a report, so the change is found when the next tick
        // renders the screen.
        call->state.state = step.report;
        nextTick();
        // The pair swaps in place: one control appears and its counterpart goes.
        EXPECT_NE(screen.action(step.shown), nullptr);
        EXPECT_EQ(screen.action(step.press), nullptr);
    }
}

TEST_F(CallViewTest, ARingingCallIsAnsweredOrDeclinedFromTheActionBar)
{
    auto first = ringingCall(QStringLiteral("1"));
    open();
    // Compares the order too, with answering before declining.
    EXPECT_EQ(screen.view->model().actions,
              (std::vector<CallScreenAction>{CallScreenAction::pickUpCall, CallScreenAction::hangupCall}));
    press(CallScreenAction::hangupCall);
    // Declining must end the call without having answered it first.
    EXPECT_TRUE(first->ops.contains("terminate 486"));
    EXPECT_FALSE(first->ops.contains("answer"));

    auto second = newCall(QStringLiteral("2"), true);
    // The controls act on the active call, so the new one has to become active before it can be
    // answered from the screen.
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("2")));
    settle();
    ASSERT_EQ(activeId(), "2");
    press(CallScreenAction::pickUpCall);
    EXPECT_TRUE(second->ops.contains("answer"));
}

TEST_F(CallViewTest, ControlsOpenTheirSheetsAndTheCreateContactAlert)
{
    talkingCall(QStringLiteral("1"), true);
    open();
    QTest::mouseClick(screen.child<QAbstractButton>("CreateContactButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.snackText(), "Not implement");

    QTest::mouseClick(screen.child<QAbstractButton>("NewCallButton"), Qt::LeftButton);
    press(CallScreenAction::transferCall);
    // One from the "New call" button and one from the transfer control: both lead to the same
    // contact book.
    EXPECT_EQ(screen.contactBooks, 2);
    // The sheet is given the call screen itself as its parent.
    EXPECT_EQ(screen.contactBookParent, screen.view.data());

    QTest::mouseClick(screen.child<QAbstractButton>("DialpadButton"), Qt::LeftButton);
    EXPECT_EQ(screen.dialersMade, 1);
    // Searched from the window and not from the screen, so it is found wherever in the window the
    // sheet is attached.
    auto *sheet = screen.window->findChild<ModalBottomSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content()->objectName(), "dialerPart");
}

// The call screen as the program builds it, with the caller-information parts and the contact book
// in its "New call" sheet.
TEST_F(CallViewTest, TheAppBuildsTheScreenWithTheContactBookSheetForNewCalls)
{
    talkingCall(QStringLiteral("1"), true);
    // The window comes first, because context() hands the page the navigator made here.
    screen.makeWindow(timers, QSize(400, 710));
    // Built by the application's own function, so none of the recording parts take part; the real
    // ones are recognised by their types below.
    QWidget *page = buildCallView(services, screen.context(bloc.get(), nullptr), QStringLiteral("486001"));
    auto *view = qobject_cast<CallView *>(page);
    ASSERT_TRUE(view);
    screen.navigator->push(CallView::routeName(), view);
    settle();
    // The running call is the active one, which the screen already shows, so the bars have nothing
    // to display.
    EXPECT_EQ(view->callBars()->height(), 0);
    ASSERT_TRUE(view->crmPart());
    EXPECT_TRUE(qobject_cast<TessarInfoCRMView *>(view->crmPart()));
    EXPECT_TRUE(qobject_cast<TessarInfoQELView *>(view->qelPart()));
    QTest::mouseClick(view->findChild<QAbstractButton *>(QStringLiteral("NewCallButton")), Qt::LeftButton);
    auto *sheet = screen.window->findChild<ModalBottomSheet *>();
    ASSERT_TRUE(sheet);
    auto *book = qobject_cast<ContactBookView *>(sheet->content());
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->inSheet()) << "its menus offer transfers";
    // The window is 710 high and nine tenths of that are 639, less than the 750 asked for.
    EXPECT_EQ(sheet->panelRect().height(), 639) << "750 asked, nine tenths of the window given";
}

namespace {

// The screen over the session's main controller, whose close flow may be running.
class CallViewCloseFlowTest : public CoreFixture {
protected:
    // Given the real main controller when it is opened, unlike in CallViewTest, where core is
    // null.
    ScreenHarness screen;
};

} // namespace

// When the last call ends while the window is closing, the screen turns to "Ended" as usual but
// must not start its own timed pop.
TEST_F(CallViewCloseFlowTest, TheScreenStaysWhileTheWindowsCloseFlowRuns)
{
    ASSERT_TRUE(startAndSettle());
    core->add(CloseAppEvent{});
    settle();
    // Asserted as a precondition: without the flag this would be an ordinary end of a call and the
    // screen would rightly leave.
    ASSERT_TRUE(core->state().closeWindows);

    auto call =
        std::make_shared<FakeSipCall>(QStringLiteral("1"), sip::SipCallDirection::incoming, QStringLiteral("486001"));
    // The most recently made stack is the one the running session uses.
    FakeSipStack &stack = *sipStacks.made.back();
    stack.report(call, sip::SipCallStateKind::initiation);
    settle();
    voip->add(ChangeActiveControlVoipEvent(QStringLiteral("1")));
    settle();
    screen.open(voip.get(), core.get(), {timers.source(), {}}, timers);
    stack.report(call, sip::SipCallStateKind::ended);
    settle();
    ASSERT_TRUE(voip->state().calls().isEmpty());
    EXPECT_EQ(screen.view->model().status, "Ended");
    EXPECT_FALSE(screen.view->isClosePending());
    // Beyond the three seconds of an ordinary close, so a timer started in spite of the flag would
    // show in the depth.
    advance(5s);
    EXPECT_EQ(screen.navigator->depth(), 2);
}

// Long caller texts (a CRM name, organisations, the lines), with blanks or without a break (an
// address with its tags, an e-mail, a long number, a made-up word, markup), wrap or elide inside
// the window: nothing on the screen grows past its width, no text is cut at the side, and the
// action bar keeps every control whole. A caller-information part wider than the window does not
// push the caller's column aside either.
TEST_F(CallViewTest, LongCallerTextsStayWithinTheWindowWidth)
{
    // Blanks allow wrapping while the unbroken texts do not, and the markup would become narrower
    // if a label took it for rich text.
    const QString texts[] = {
        QStringLiteral("Maximilian-Alexander Bartholomew Featherstonehaugh-Worthington ") + QString(80, QLatin1Char('W')),
        QStringLiteral("https://www.alpha-shop.example.com/catalog/smart-speakers?utm_source=newsletter&utm_medium="
                       "email&utm_campaign=spring_sale_2026_final_reminder"),
        QStringLiteral("iryna.petrivna.koval.sales.department@nordlicht-handelsgesellschaft.example.com"),
        QStringLiteral("380441234567") + QString(40, QLatin1Char('1')),
        QString(200, QLatin1Char('O')),
        QStringLiteral("<b>Nordlicht</b><a href=\"https://example.com\">") + QString(60, QLatin1Char('x'))
            + QStringLiteral("</a>"),
    };
    // Wider than the largest window below, and set before the screens are opened because it is
    // read when the part is made.
    screen.qelMinimumWidth = 1500;
    int round = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        // The round gives each text its own call and its own number, such as 380501234561 for the
        // first, so the caller data of one round cannot show up in another.
        const QString id = QString::number(++round);
        const QString number = QStringLiteral("38050123456") + id;
        // The client id stays empty and the same text fills the remaining fields, so the places
        // that show caller data are tested together.
        callerData().setTelephonyData(number, TelephonyData{QString(), text, text, text, text});
        auto call = newCall(id, true, number);
        bloc->add(AcceptCallControlVoIPEvent(id));
        settle();
        stack().report(call, sip::SipCallStateKind::confirmed);
        settle();
        // The call goes on while the screen is opened anew in each size, from narrow to wide.
        for (const QSize size : {QSize(320, 568), QSize(400, 710), QSize(600, 800)}) {
            SCOPED_TRACE(size.width());
            open(std::nullopt, size);
            nextTick();
            QWidget *window = screen.window.get();
            // A layout that demands more room can make the window itself grow, and the comparisons
            // below would then be made against the wrong width.
            ASSERT_EQ(window->width(), size.width());
            EXPECT_LE(screen.view->width(), size.width());
            for (QWidget *widget : screen.view->findChildren<QWidget *>()) {
                // Hidden widgets have no meaningful place, and unnamed ones are left out. The wide
                // analytics part has no name, so it may reach past the edge as long as the named
                // ones do not.
                if (!widget->isVisibleTo(window) || widget->objectName().isEmpty())
                    continue;
                // Translated to the window's coordinates, since a widget's own position is
                // relative to its parent.
                const QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
                const std::string name = widget->objectName().toStdString();
                // QRect::right() is the last column inside the rectangle, so in a window 320 wide
                // the limit is 319.
                EXPECT_LE(shown.right(), size.width() - 1) << name;
                EXPECT_GE(shown.left(), 0) << name;
                if (auto *label = qobject_cast<QLabel *>(widget)) {
                    // A label narrower than its minimum hint would have its text cut, even when
                    // the label itself lies inside the window.
                    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << name << ": cut at the side";
                }
            }
            for (CallScreenAction action :
                 {CallScreenAction::hangupCall, CallScreenAction::mute, CallScreenAction::pause})
                ASSERT_TRUE(screen.action(action)) << int(action);
        }
        // Ends the call before the next text, so each round has a single call to show.
        stack().report(call, sip::SipCallStateKind::ended);
        settle();
    }
}
