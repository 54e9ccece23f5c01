// The dialer over the real call controller (fake SIP stack, virtual time), in a window with a
// navigator whose first page stands for the main page.
#include "bloc/dialer/dialer_bloc.h"
#include "support/log_capture.h"
#include "support/voip_fixture.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/dialer/dialer_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Holds the dialer's bloc apart from the window, so a test can close and reopen the view and find
// the same number. Calls go to the fake SIP stack of the base fixture, and requests to open other
// screens are only recorded.
class DialerViewTest : public VoipFixture {
protected:
    DialerViewTest()
    {
        makeBloc();
        settle();
    }
    // The views were given raw pointers to the blocs, so they go first, then the dialer's bloc,
    // and the base fixture's members last.
    ~DialerViewTest() override
    {
        close();
        dialer.reset();
    }

    void close()
    {
        // The navigator works on a stacked widget that belongs to the window, so it must go before
        // the window.
        navigator.reset();
        window.reset();
    }

    // The dialer on the main page, or (`insideCallScreen`) on a page pushed over it.
    void open(bool insideCallScreen = false)
    {
        // A test may call open more than once; the old window goes, but the dialer's bloc and its
        // number stay.
        close();
        window = std::make_unique<QWidget>();
        // Messages are looked up by window, so snackText finds the host installed here.
        SnackBarHost::install(window.get(), timers);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        navigator = std::make_unique<Navigator>(stack, std::vector<Navigator::Route>{});
        // With no transition time a pushed page is in place without waiting for an animation.
        navigator->setPageTransition({.duration = 0ms});
        // The same context serves both placements, so the dialer can't tell from these fields
        // whether it is inside the call screen. The two callbacks only record what was asked for.
        CallViewContext context{
            .voip = bloc.get(),
            .navigator = navigator.get(),
            .dialer = dialer.get(),
            .openCallView = [this](const QString &number) { callViews << number; },
            .openSmsChat = [this](const SMSMessengerDialogChatArgs &args) { smsChats.push_back(args); },
        };
        view = new DialerView(context, timers);
        // The page below stands for the main page, so the depth is 2 here and 1 in the other
        // branch.
        if (insideCallScreen) {
            navigator->push(QStringLiteral("/core"), new QWidget);
            navigator->push(QStringLiteral("CallView"), view);
        } else {
            navigator->push(QStringLiteral("/core"), view);
        }
        window->resize(400, 710);
        window->show();
        settle();
    }

    // An ASSERT in a helper ends just the helper; the test goes on with its own checks.
    void tap(const char *character)
    {
        NumberButton *key = view->numPad()->key(QString::fromLatin1(character));
        ASSERT_TRUE(key) << character;
        QTest::mouseClick(key, Qt::LeftButton);
        settle();
    }
    void longPress(const char *character)
    {
        NumberButton *key = view->numPad()->key(QString::fromLatin1(character));
        ASSERT_TRUE(key) << character;
        QTest::mousePress(key, Qt::LeftButton);
        // The virtual time has to pass while the button is down. Releasing first would make this a
        // plain tap.
        advance(NumberButton::kLongPress);
        QTest::mouseRelease(key, Qt::LeftButton);
        settle();
    }
    // Sends key events to the field itself, which filters them. The helper tap goes through the
    // keypad instead, and its characters are not held to the same rules.
    void type(const QString &text)
    {
        QTest::keyClicks(view->field(), text);
        settle();
    }
    void enter()
    {
        QTest::keyClick(view->field(), Qt::Key_Return);
        settle();
    }
    void press(QAbstractButton *button)
    {
        // The controls return null for a button they don't show, as they do while an incoming call
        // rings.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QString fieldText() const { return view->field()->text(); }
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(window.get())->current();
        // Without a message on screen this gives an empty string, so a missing message fails as a
        // text mismatch and not as a crash.
        return bar ? bar->text() : QString();
    }
    // Every DTMF tone sent on `call`.
    static QStringList tones(const FakeSipCall &call) { return call.ops.filter(QStringLiteral("dtmf ")); }

    // Made once per test and never replaced by open, which is what carries the number from one
    // view to the next.
    BlocHandle<DialerBloc> dialer{new DialerBloc(timers.source())};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Navigator> navigator;
    // Becomes null by itself when the window deletes the view, so a test can check that the view
    // is really gone.
    QPointer<DialerView> view;
    QStringList callViews;
    std::vector<SMSMessengerDialogChatArgs> smsChats;
};

} // namespace

TEST_F(DialerViewTest, KeysDuringACallWriteEveryCharacterAndSendItsTone)
{
    auto call = talkingCall(QStringLiteral("1"), false);
    open();
    type(QStringLiteral("#"));
    EXPECT_EQ(fieldText(), "") << "a typed hash sign is not a number";
    // The same hash sign that the field refuses from the keyboard is written when it comes from
    // the keypad. The three tones below also show that the typed one sent none.
    for (const char *key : {"1", "#", "*"})
        tap(key);
    EXPECT_EQ(fieldText(), "1#*");
    EXPECT_EQ(tones(*call), QStringList({"dtmf 1", "dtmf #", "dtmf *"}));
    EXPECT_EQ(dialer->state().number, "1#*");
}

TEST_F(DialerViewTest, LongPressesWriteWithoutATone)
{
    auto call = talkingCall(QStringLiteral("1"), false);
    open();
    // Holding 0 writes a plus sign, while holding 5 writes the digit itself. Neither sends a tone,
    // so the tap on 7 accounts for the one tone at the end.
    longPress("0");
    longPress("5");
    EXPECT_EQ(fieldText(), "+5");
    EXPECT_TRUE(tones(*call).isEmpty());
    tap("7");
    EXPECT_EQ(fieldText(), "+57");
    EXPECT_EQ(tones(*call), QStringList({"dtmf 7"}));
}

TEST_F(DialerViewTest, KeysWithoutAConversationSendNoTone)
{
    auto ringing = newCall(QStringLiteral("1"), false); // outgoing, not answered yet
    open();
    // The key still writes its digit; the tone is what needs an answered call.
    tap("9");
    EXPECT_EQ(fieldText(), "9");
    EXPECT_TRUE(tones(*ringing).isEmpty());
}

TEST_F(DialerViewTest, TypedAndPastedTextIsCleanedAndLimitedButKeysGoPastTheLimit)
{
    open();
    // Spaces and brackets are dropped and the leading plus is kept: "+7 (999) 12" becomes +799912.
    type(QStringLiteral("+7 (999) 12"));
    EXPECT_EQ(fieldText(), "+799912");
    view->field()->clearNumber();
    // Letters are kept, as a SIP name may have them, but the dot is removed.
    QGuiApplication::clipboard()->setText(QStringLiteral("john.doe"));
    view->field()->paste();
    settle();
    EXPECT_EQ(fieldText(), "johndoe");
    EXPECT_EQ(dialer->state().number, "johndoe");

    view->field()->clearNumber();
    // 130 digits are more than the limit, so the paste is cut to kNumberInputLimit. Typing one
    // more changes nothing, but two taps on the keypad bring the text to the limit plus 2.
    QGuiApplication::clipboard()->setText(QString(130, QLatin1Char('5')));
    view->field()->paste();
    settle();
    EXPECT_EQ(fieldText().size(), kNumberInputLimit);
    type(QStringLiteral("6"));
    EXPECT_EQ(fieldText().size(), kNumberInputLimit);
    tap("6");
    tap("#");
    EXPECT_EQ(fieldText().size(), kNumberInputLimit + 2);
    EXPECT_TRUE(fieldText().endsWith(QStringLiteral("6#")));
}

TEST_F(DialerViewTest, EraseAndClearEditTheField)
{
    open();
    press(view->controls()->eraseButton()); // nothing to erase
    EXPECT_EQ(fieldText(), "");
    type(QStringLiteral("1234"));
    press(view->controls()->eraseButton());
    EXPECT_EQ(fieldText(), "123");
    EXPECT_EQ(dialer->state().number, "123");
    // Clearing must also reach the bloc, or the old number would come back with the next view.
    view->field()->clearAction()->trigger();
    settle();
    EXPECT_EQ(fieldText(), "");
    EXPECT_EQ(dialer->state().number, "");
}

TEST_F(DialerViewTest, SubmitOnTheMainPagePlacesTheCallOpensItsScreenAndEmptiesTheField)
{
    open();
    // Submitting an empty field shows a hint and places no call.
    enter();
    EXPECT_EQ(snackText(), "Please fill phone number");
    EXPECT_TRUE(stack().placed.isEmpty());

    type(QStringLiteral("+380991234567"));
    // The middle button submits just as Return does in the other tests.
    press(view->controls()->middleButton());
    EXPECT_EQ(stack().placed, QStringList({"+380991234567"}));
    EXPECT_EQ(callViews, QStringList({"+380991234567"}));
    EXPECT_EQ(fieldText(), "");
    EXPECT_EQ(dialer->state().number, "");
}

TEST_F(DialerViewTest, SubmitInsideTheCallScreenPlacesTheCallWithoutASecondScreen)
{
    // A conversation is already going on, as it would be when the keypad is used from the call
    // screen.
    talkingCall(QStringLiteral("1"), false);
    open(true);
    type(QStringLiteral("102"));
    enter();
    EXPECT_EQ(stack().placed, QStringList({"102"}));
    // The call screen is already there, so the dialer places the call without asking for another
    // one, and the depth stays at 2.
    EXPECT_TRUE(callViews.isEmpty());
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(fieldText(), "");
}

TEST_F(DialerViewTest, SubmitWithFiveCallsShowsTheLimitAndKeepsTheNumber)
{
    // Fills the controller up to its limit, so the next call is one too many.
    for (int i = 1; i <= VoIPState::kMaxCalls; ++i)
        newCall(QString::number(i), false);
    ASSERT_EQ(state().calls().size(), VoIPState::kMaxCalls);
    // Starts the record afresh, so the check below sees just what the submit places.
    stack().placed.clear();
    open();
    type(QStringLiteral("103"));
    enter();
    EXPECT_EQ(snackText(), "You have reached maximum active calls");
    EXPECT_TRUE(stack().placed.isEmpty());
    EXPECT_TRUE(callViews.isEmpty());
    // The number stays after a refusal, so the user can try again without typing it anew.
    EXPECT_EQ(fieldText(), "103");
    EXPECT_EQ(dialer->state().number, "103");
}

// The SIP server out of reach: the call is refused with a message, the number stays and no call
// screen opens, neither from the dialer nor from a call asked of the controller directly.
TEST_F(DialerViewTest, SubmitWithoutTheSipTransportIsRefusedAndKeepsTheNumber)
{
    // The fake is set in both ways: the flag is its current state, and the report tells the
    // controller about the change.
    stack().connected = false;
    stack().reportTransport(sip::SipTransportStateKind::disconnected, QStringLiteral("lost"));
    settle();
    for (bool insideCallScreen : {false, true}) {
        SCOPED_TRACE(insideCallScreen ? "inside the call screen" : "on the main page");
        open(insideCallScreen);
        type(QStringLiteral("+380991234567"));
        press(view->controls()->middleButton());
        EXPECT_EQ(snackText(), "No connection with PBX servers. The call was not placed.");
        EXPECT_TRUE(stack().placed.isEmpty());
        EXPECT_TRUE(callViews.isEmpty());
        EXPECT_EQ(fieldText(), "+380991234567");
        EXPECT_EQ(dialer->state().number, "+380991234567");
        EXPECT_EQ(navigator->depth(), insideCallScreen ? 2 : 1);
        // The refused number stays in the bloc, which outlives open, so without this the next
        // round would type behind it.
        view->field()->clearNumber();
        settle();
    }
    // Goes round the dialer, which shows that the controller refuses the call too and makes no
    // active call.
    bloc->add(CallTheNumberVoipEvent{QStringLiteral("102"), QString()});
    settle();
    EXPECT_TRUE(stack().placed.isEmpty());
    EXPECT_FALSE(state().activeCall);

    // Connected again, the same press places the call.
    stack().connected = true;
    stack().reportTransport(sip::SipTransportStateKind::connected);
    settle();
    open();
    type(QStringLiteral("103"));
    enter();
    EXPECT_EQ(stack().placed, QStringList({"103"}));
    EXPECT_EQ(callViews, QStringList({"103"}));
}

// Under the program's style sheet the field keeps its grey, and while it is empty and focused the
// cursor stands just before the centred hint, not in its middle.
TEST_F(DialerViewTest, TheFieldIsGreyAndTheCursorStandsBeforeTheHint)
{
    // Applies to the whole application, so it is taken off again at the end of the test.
    qApp->setStyleSheet(styles::applicationStyleSheet());
    open();
    window->activateWindow();
    // A widget gets keyboard focus only in an active window, and the cursor checks need the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->field()->setFocus();
    settle();
    NumTextField *field = view->field();
    ASSERT_TRUE(field->hasFocus());
    const QImage image = field->grab().toImage();
    // Both samples lie near an edge, 3 pixels from the left and 2 from the top, away from the
    // centred text, so they show the background.
    EXPECT_EQ(image.pixelColor(3, image.height() / 2), QColor::fromRgb(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2), QColor::fromRgb(0xF2, 0xF2, 0xF2));

    // Reads the cursor's place from the rectangle the field reports to input methods, so no pixels
    // have to be searched.
    const auto caretX = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
    const int hintWidth = field->fontMetrics().horizontalAdvance(field->placeholderText());
    // The hint is centred, so its left edge is half of the free width. In a field 300 wide with a
    // hint of 120 that is 90, and the cursor may stand from 66 to 94.
    const int hintLeft = (field->width() - hintWidth) / 2;
    EXPECT_LE(caretX(), hintLeft + 4) << "the cursor is drawn inside the hint";
    EXPECT_GE(caretX(), hintLeft - 24);

    // Typed text is centred as usual.
    type(QStringLiteral("101"));
    // After typing, the cursor is at the end of the centred text: the middle of the field plus
    // half the text's width, give or take 16 pixels.
    EXPECT_NEAR(caretX(), field->width() / 2 + field->fontMetrics().horizontalAdvance("101") / 2,
                16);
    qApp->setStyleSheet(QString());
}

// The call screen's keypad is a sheet sized by the dialer: at every window size the whole keypad and
// its SMS / call / erase row are on screen, nothing cut at the bottom.
TEST_F(DialerViewTest, TheKeypadSheetShowsTheWholeControlRow)
{
    for (const QSize size : {QSize(320, 568), QSize(400, 710), QSize(600, 800)}) {
        SCOPED_TRACE(size.width());
        open(true);
        // open sets a size of its own, so the tested size has to come after it.
        window->resize(size);
        settle();
        CallViewContext context{.voip = bloc.get(), .navigator = navigator.get(), .dialer = dialer.get()};
        auto *keypad = new DialerView(context, timers);
        // The sheet opens over the dialer already on the call screen, so there are two keypads and
        // the checks look at the one in the sheet.
        ModalBottomSheet *sheet = ModalBottomSheet::open(view, keypad, {.fullHeight = true});
        settle();
        ASSERT_TRUE(sheet);
        for (QWidget *part : {static_cast<QWidget *>(keypad->field()), static_cast<QWidget *>(keypad->controls())}) {
            // Maps the part into window coordinates. QRect::bottom is the last row inside the
            // rectangle, so in a window 568 high it may be 567 at most.
            const QRect shown(part->mapTo(window.get(), QPoint(0, 0)), part->size());
            EXPECT_LE(shown.bottom(), size.height() - 1) << part->objectName().toStdString();
            // The visible region is what parent widgets leave uncut, so equality with the whole
            // rectangle means nothing hides part of it.
            EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->objectName().toStdString();
        }
        sheet->dismiss();
        settle();
    }
}

TEST_F(DialerViewTest, SendSmsNeedsAFullInternationalNumber)
{
    open();
    press(view->controls()->smsButton());
    EXPECT_EQ(snackText(), "Enter recipient's number");
    // Digits without the leading plus count as a number, but not as a full one, so the message
    // differs from that for an empty field.
    type(QStringLiteral("0991234567"));
    press(view->controls()->smsButton());
    EXPECT_EQ(snackText(), "Enter full recipient's number");
    EXPECT_TRUE(smsChats.empty());

    view->field()->clearNumber();
    type(QStringLiteral("+380991234567"));
    press(view->controls()->smsButton());
    ASSERT_EQ(smsChats.size(), 1u);
    EXPECT_EQ(smsChats[0].number, "+380991234567");
    EXPECT_EQ(smsChats[0].googleClientId, "");
    // Unlike a placed call, opening the chat leaves the number in the field.
    EXPECT_EQ(fieldText(), "+380991234567");
}

TEST_F(DialerViewTest, MiddleButtonHangsUpTheRingingOutgoingCallAndCallsOnceAnswered)
{
    open();
    EXPECT_EQ(view->controls()->middleButton()->objectName(), "PickUpPhoneBig");

    // An outgoing call that still rings turns the middle button into the one that hangs up.
    auto first = newCall(QStringLiteral("1"), false);
    ASSERT_EQ(view->controls()->shown(), DialerControls::hangUp);
    EXPECT_EQ(view->controls()->middleButton()->objectName(), "PutDownPhoneBig");
    // Once the call is answered the button dials again, so a second call can be placed during the
    // first.
    stack().report(first, sip::SipCallStateKind::confirmed);
    settle();
    EXPECT_EQ(view->controls()->middleButton()->objectName(), "PickUpPhoneBig");

    auto second = newCall(QStringLiteral("2"), false);
    ASSERT_EQ(activeId(), "2");
    press(view->controls()->middleButton());
    // The press ends the ringing second call, with status 486.
    EXPECT_EQ(second->ops.filter(QStringLiteral("terminate")), QStringList({"terminate 486"}));
    EXPECT_TRUE(stack().placed.isEmpty()) << "hanging up places no call";
}

TEST_F(DialerViewTest, NoControlsWhileTheActiveCallRingsIn)
{
    open();
    // Measured while the buttons are shown, to compare with the row when it is empty.
    const int rowHeight = view->controls()->height();
    newCall(QStringLiteral("1"), true);
    // The incoming call has to be made the active one, since the controls follow the active call.
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("1")));
    settle();
    ASSERT_EQ(statusOf(QStringLiteral("1")), ExtendedCallStatuses::incoming);
    EXPECT_EQ(view->controls()->shown(), DialerControls::none);
    EXPECT_EQ(view->controls()->smsButton(), nullptr);
    EXPECT_EQ(view->controls()->middleButton(), nullptr);
    EXPECT_EQ(view->controls()->eraseButton(), nullptr);
    EXPECT_EQ(view->controls()->height(), rowHeight) << "the page does not jump";
}

TEST_F(DialerViewTest, TheNumberOutlivesTheViewAndAHiddenViewFollowsTheOtherKeypad)
{
    open();
    type(QStringLiteral("555"));
    close();
    // Makes sure the first view is gone, so the number below must come from the bloc.
    ASSERT_FALSE(view);
    open();
    EXPECT_EQ(fieldText(), "555");

    // The call screen's keypad writes while this one is hidden.
    auto *other = new DialerView(CallViewContext{.voip = bloc.get(), .dialer = dialer.get()}, timers);
    // This view has no parent widget to delete it, so the test owns it, and it goes before the
    // fixture's blocs do.
    std::unique_ptr<QWidget> otherOwner(other);
    view->hide();
    other->show();
    settle();
    QTest::mouseClick(other->numPad()->key(QStringLiteral("7")), Qt::LeftButton);
    settle();
    // The hidden view took over the 7 written by the other one, so it is up to date before it is
    // shown again.
    EXPECT_EQ(fieldText(), "5557");
}

TEST_F(DialerViewTest, DialerBlocEmitsOnlyForANewNumber)
{
    LogCapture logs;
    QStringList messages;
    // Hooked up before the bloc is made, so the line from its constructor is caught too.
    logs.onLine = [&messages](const QString &line) { messages << line; };
    BlocHandle<DialerBloc> own(new DialerBloc(timers.source()));
    int changes = 0;
    QObject::connect(own.get(), &BlocBase::stateChanged, [&changes] { ++changes; });
    // All four events are handled, but the second "1" changes nothing. The states are "1", "12"
    // and "", which makes three changes and ends at the default state.
    for (const char *number : {"1", "1", "12", ""})
        own->add(PhoneNumberChangedDialerEvent{QString::fromLatin1(number)});
    settle();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(own->state(), DialerState{});
    EXPECT_EQ(messages.filter(QStringLiteral("DialerBloc:constructor")).size(), 1);
    EXPECT_EQ(messages.filter(QStringLiteral("DialerBloc:_phoneNumberChangedDialerEvent")).size(), 4);
}

TEST(SmsNumberButton, TakesItsBoxAndPaddingAndRunsItsAction)
{
    int presses = 0;
    // Without sizes the button is 32 by 32 with no padding.
    SmsNumber small({.onPressed = [&presses] { ++presses; }});
    EXPECT_EQ(small.sizeHint(), QSize(32, 32));
    EXPECT_EQ(small.look().padding, 0);
    EXPECT_EQ(small.look().backgroundColor, QColor(Qt::white));
    EXPECT_TRUE(small.look().picture.endsWith(QStringLiteral("assets/images/smsIcon.svg")));
    // A picture that can be drawn shows that the asset is really there, not just that its path
    // looks right.
    EXPECT_FALSE(renderPicture(small.look().picture, QSize(35, 35)).toImage().isNull());
    small.show();
    QTest::mouseClick(&small, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // The padding lies inside the box: 18 of it leaves the hint at 66 by 80.
    SmsNumber keySized({.padding = 18, .height = 80, .width = 66});
    EXPECT_EQ(keySized.sizeHint(), QSize(66, 80));
    EXPECT_EQ(keySized.look().padding, 18);
}
