// The call history page over its controller, the real repository and the fake service: the rules
// of a row, every load through the loading state, failures, and what taps and menus send.
#include "support/directory_bloc_fixture.h"

#include "bloc/call_history/call_history_bloc.h"
#include "bloc/call_history/call_history_rules.h"
#include "ui/navigator.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/tr_label.h"
#include "views/call_history/call_history_view.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Builds a call from just the fields a case needs. The call date is the same for each, 09:07 on
// 2026-12-17, and the time checks further down rely on it. Name and client id default to empty,
// which is how a caller without a name or without information is written.
MyCall myCall(QString type, QString caller, QString dst, QString disposition, QString name = {}, QString clientId = {})
{
    MyCall call;
    call.callType = std::move(type);
    call.caller = std::move(caller);
    call.dst = std::move(dst);
    call.disposition = std::move(disposition);
    call.clientName = std::move(name);
    call.clientId = std::move(clientId);
    call.calldate = QStringLiteral("2026-12-17 09:07:00");
    return call;
}

// The view under test gets its row actions from here: taps and menu lines go to the real call
// controller, while screens, chats, information pages and the clipboard are replaced by members
// that record what was asked for.
class CallHistoryPageTest : public DirectoryBlocFixture {
protected:
    // The controller has to exist before openView() runs, because that copies voip.get() into the
    // row actions.
    CallHistoryPageTest() { makeVoip(); }

    // Opens the view and returns once its first load has brought the content page up. A load that
    // ends in the error page fails the expectation here, so tests of failures must break things
    // after this call. With pageCanGoBack the actions also get a navigator holding two pages;
    // without it the context's navigator is left unset.
    CallHistoryView *openView(bool pageCanGoBack = false)
    {
        DirectoryRowActions actions;
        actions.context.voip = voip.get();
        actions.context.openCallView = [this](const QString &number) { callScreens << number; };
        actions.context.openSmsChat = [this](const SMSMessengerDialogChatArgs &args) { smsChats.push_back(args); };
        if (pageCanGoBack) {
            // Without a duration the pushes need no animation time before the navigator is used.
            navigator.setPageTransition({.duration = 0ms});
            navigator.push(QStringLiteral("below"), new QWidget);
            navigator.push(QStringLiteral("page"), new QWidget);
            actions.context.navigator = &navigator;
        }
        actions.setClipboard = [this](const QString &text) { clipboard = text; };
        actions.openTessarInfo = [this](const TessarInfoArgs &args) { tessarInfos.push_back(args); };
        auto *view = show(new CallHistoryView(
            BlocHandle<CallHistoryBloc>(new CallHistoryBloc(callHistory, connectivity, timers.source())),
            std::move(actions), dateEnv));
        EXPECT_TRUE(settle([view] { return view->pages()->currentWidget() == view->pages()->content(); }));
        return view;
    }
    // Clicks the centre of the row's menu area and looks the popup up below the viewport. The
    // result is null when no popup opened, and findChild() returns a single match, so an earlier
    // popup still attached there could be returned instead of the new one.
    PopupMenu *clickMenu(RowListView *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(row).menu.center());
        return list->viewport()->findChild<PopupMenu *>();
    }

    // Declared before the navigator, which is given its address; members are destroyed in reverse
    // order, so the host outlives the navigator.
    QStackedWidget navigatorHost;
    Navigator navigator{&navigatorHost, {}};
    QStringList callScreens;
    std::vector<SMSMessengerDialogChatArgs> smsChats;
    std::vector<TessarInfoArgs> tessarInfos;
    QString clipboard;
};

} // namespace

// Checks the row rules as plain functions, without a view or a controller.
TEST(CallHistoryRules, TitlesColoursPicturesAndTheCallerInformationItem)
{
    struct Case {
        MyCall call;
        QString title;
        bool red;
        QString picture;
    };
    // Incoming types are titled by the caller, outgoing and local ones by the destination, and a
    // client name goes before both. NO ANSWER and BUSY turn the title red, while ANSWERED, PROPER
    // and REPEATED do not. A long name is cut to 40 characters before the dots are added: 45
    // letters N become 40 and "...". Short extensions such as 202 stay unformatted.
    const Case cases[] = {
        {myCall("out", "201", "+380441234567", "ANSWERED", "Olena"), "Olena", false, "outgoing"},
        {myCall("in", "+380441234567", "201", "NO ANSWER"), "+380 44 123 4567", true, "incoming"},
        {myCall("transitin", "+380441234567", "201", "PROPER"), "+380 44 123 4567", false, "incoming"},
        {myCall("transitout", "201", "202", "REPEATED"), "202", false, "outgoing"},
        {myCall("local", "201", "202", "BUSY"), "202", true, "internal"},
        {myCall("out", "201", "203", "ANSWERED", QString(45, 'N')), QString(40, 'N') + "...", false, "outgoing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.callType.toStdString() + " " + c.call.disposition.toStdString());
        EXPECT_EQ(call_history_rules::title(c.call), c.title);
        EXPECT_EQ(call_history_rules::isTitleRed(c.call), c.red);
        // The leading slash makes the whole file name count, not just its ending.
        EXPECT_TRUE(call_history_rules::directionPicture(c.call).endsWith("/" + c.picture + ".svg"));
    }
    EXPECT_EQ(call_history_rules::tessarinItem(QString()), (call_history_rules::TessarinItem{"No tessarin info", false}));
    EXPECT_EQ(call_history_rules::tessarinItem("GA1.2"), (call_history_rules::TessarinItem{"Tessarin info", true}));

    VirtualClock clock;
    // Wall time and environment both use the system zone, so the calendar day is the 17th on a
    // machine in any zone.
    clock.setWall(QDateTime(QDate(2026, 12, 17), QTime(18, 0)));
    const DateEnv env{&clock, QTimeZone::systemTimeZone()};
    MyCall today = myCall("out", "201", "202", "ANSWERED");
    EXPECT_EQ(call_history_rules::callTime(today, env), "09:07");
    // Yesterday's call shows its date as well, and the T between date and time is read like the
    // blank of the first case. The seconds are dropped in both.
    today.calldate = QStringLiteral("2026-12-16T23:59:00");
    EXPECT_EQ(call_history_rules::callTime(today, env), "2026-12-16 23:59");
    // The cut falls after 16 characters, the length of a full "2026-12-16 23:59", so unreadable
    // text takes no more room than a date would.
    today.calldate = QStringLiteral("yesterday evening, roughly");
    EXPECT_EQ(call_history_rules::callTime(today, env), "yesterday evenin") << "unreadable: as received, cut";
}

// Follows the scripted history into the rows, then a tap from the row to the SIP stack and on to
// the call screen.
TEST_F(CallHistoryPageTest, ThePageShowsBothListsAndATapCallsTheRawNumberBack)
{
    CallHistoryView *view = openView();
    EXPECT_EQ(view->tabBar()->tabText(0), "My calls");
    EXPECT_EQ(view->tabBar()->tabText(1), "Missed calls");
    RowListView *mine = view->myCallsList();
    // Asserted, not just expected, because the rows below are read by index.
    ASSERT_EQ(mine->count(), 5) << "the calls of the last 7 days";
    EXPECT_EQ(mine->rows()->row(0).title, "Olena Kovalenko");
    EXPECT_EQ(mine->rows()->row(0).titleColor, QColor::fromRgba(0xFF000000));
    EXPECT_EQ(mine->rows()->row(0).pictureTooltip, "ANSWERED");
    EXPECT_EQ(mine->rows()->row(3).titleColor, QColor::fromRgba(0xFFEB5757)) << "NO ANSWER";
    EXPECT_EQ(mine->rows()->row(1).title, "+1 (415) 555 0123") << "no name: the formatted number";
    ASSERT_EQ(view->missedCallsList()->count(), 3);
    EXPECT_EQ(view->missedCallsList()->rows()->row(0).detail, "Sales line");
    EXPECT_EQ(view->missedCallsList()->rows()->row(0).titleColor, QColor::fromRgba(0xFF000000));

    // Row 1 is the one with a formatted title, so the tap shows whether the number sent comes from
    // the call or from the text on the row.
    QTest::mouseClick(mine->viewport(), Qt::LeftButton, {}, mine->geometryOf(1).title.center());
    settleVoip();
    EXPECT_EQ(stack().placed, QStringList({"+14155550123"})) << "called as read, not formatted";
    EXPECT_EQ(callScreens, QStringList({"+14155550123"})) << "the main page opens the call screen";
}

// With the SIP server out of reach a tap or the menu's "Call" is refused with the dialer's message
// and opens no call screen.
TEST_F(CallHistoryPageTest, ACallBackWithoutTheSipTransportIsRefusedWithTheDialersMessage)
{
    // Dropped before the view is opened, so the history still has to load without the SIP server:
    // it does not depend on the telephone connection.
    dropSipTransport();
    CallHistoryView *view = openView();
    RowListView *mine = view->myCallsList();
    ASSERT_GT(mine->count(), 1);
    QTest::mouseClick(mine->viewport(), Qt::LeftButton, {}, mine->geometryOf(1).title.center());
    settleVoip();
    expectRefusedWithoutConnection();
    // The second way to call, through the menu of another row. The check on callScreens at the end
    // covers both attempts.
    PopupMenu *menu = clickMenu(mine, 0);
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    settleVoip();
    expectRefusedWithoutConnection();
    EXPECT_TRUE(callScreens.isEmpty());
}

// Goes through the menu lines one after another on a page that has another below it. Row 1 has no
// client id and row 0 has one, so the two rows show both forms of the information line.
TEST_F(CallHistoryPageTest, TheRowMenuCallsWithTheClientIdAndKnowsRowsWithoutOne)
{
    CallHistoryView *view = openView(true);
    RowListView *mine = view->myCallsList();
    PopupMenu *menu = clickMenu(mine, 1);
    ASSERT_TRUE(menu);
    // The keys stay the same for each row; the visible text may differ from its key, as the next
    // check shows with "No tessarin info" under the key "Tessarin info".
    EXPECT_EQ(menu->keys(), QStringList({"Call", "Send SMS", "Tessarin info", "Copy"}));
    EXPECT_EQ(menu->line("Tessarin info")->text(), "No tessarin info");
    EXPECT_FALSE(menu->line("Tessarin info")->isEnabled());
    QTest::mouseClick(menu->line("Send SMS"), Qt::LeftButton);
    ASSERT_EQ(smsChats.size(), 1u);
    EXPECT_EQ(smsChats[0].number, "+14155550123");
    // A missing client id reaches the chat as an empty string.
    EXPECT_EQ(smsChats[0].googleClientId, "");
    drain();

    menu = clickMenu(mine, 0);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->line("Tessarin info")->isEnabled());
    QTest::mouseClick(menu->line("Tessarin info"), Qt::LeftButton);
    ASSERT_EQ(tessarInfos.size(), 1u);
    // The information page gets the client id together with the number as it was read, with its
    // plus sign.
    EXPECT_EQ(tessarInfos[0], (TessarInfoArgs{"GA1.2.111.222", "+380441234567"}));
    drain();

    menu = clickMenu(mine, 0);
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    settleVoip();
    EXPECT_EQ(stack().placed, QStringList({"+380441234567"}));
    EXPECT_TRUE(callScreens.isEmpty()) << "a page that can go back opens no call screen";
    drain();

    menu = clickMenu(mine, 0);
    QTest::mouseClick(menu->line("Copy"), Qt::LeftButton);
    // Copy drops the plus sign, whereas "Call" on the same row sent the number with it.
    EXPECT_EQ(clipboard, "380441234567");
    EXPECT_EQ(snackText(), "Number copied to clipboard");

    // Five calls: the limit message; nothing is sent and no call screen opens.
    for (int i = 1; i <= 4; ++i)
        newCall(QString::number(i), true);
    newCall(QStringLiteral("5"), false);
    // The refusal below depends on this count, so the test stops here if the calls did not all
    // arrive.
    ASSERT_EQ(voip->state().calls().size(), 5);
    QTest::mouseClick(mine->viewport(), Qt::LeftButton, {}, mine->geometryOf(2).title.center());
    settleVoip();
    // The one entry is the call placed from the menu earlier; the tap has added nothing to it.
    EXPECT_EQ(stack().placed.size(), 1);
    EXPECT_EQ(snackText(), "You have reached maximum active calls");
}

// Follows one view through empty lists, a reload, a failed load and a late refresh. The steps
// build on each other, so their order matters.
TEST_F(CallHistoryPageTest, EveryLoadShowsLoadingAndFailuresEndInTheErrorPage)
{
    // The history is emptied and the service scripted again before the view opens, since opening
    // it starts the first load. openView() still waits for the content page: empty lists are a
    // successful load, not an error.
    history.myCalls.clear();
    history.missedCalls.clear();
    scriptCallHistory(fake, history);
    CallHistoryView *view = openView();
    ASSERT_TRUE(view->myCallsEmptyPage());
    EXPECT_EQ(view->myCallsEmptyPage()->textLabel()->english(),
              "This call list is empty. Make or receive first call.");
    ASSERT_TRUE(view->missedCallsEmptyPage());
    EXPECT_EQ(view->missedCallsEmptyPage()->textLabel()->english(),
              "There is no missed calls that require your attention. You’re working great.");

    // A reload over a shown history passes through the loading state.
    std::vector<std::size_t> states;
    // Records which alternative of the state variant is held after each change, so the sequence
    // can be compared and not just the last state.
    QObject::connect(&view->bloc(), &BlocBase::stateChanged, &view->bloc(),
                     [&] { states.push_back(view->bloc().state().index()); });
    view->bloc().add(CallHistoryLoadEvent{});
    ASSERT_TRUE(settle([&] { return states.size() >= 2; }));
    // Index 0 is the loading state and 1 the loaded history. Comparing the whole vector also
    // catches an extra state in between.
    EXPECT_EQ(states, (std::vector<std::size_t>{0, 1}));

    // No stored settings: the error page and one snack bar with the failure, not loading for ever.
    settings.clear();
    callHistory.dispose();
    view->bloc().add(CallHistoryLoadEvent{});
    ASSERT_TRUE(settle([&] { return view->pages()->currentWidget() == view->pages()->errorPage(); }));
    // Waited for separately from the page, because the page switch and the snack bar need not come
    // in the same turn of the event loop.
    ASSERT_TRUE(settle([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), "no settings are stored to load the call history with");

    // A background refresh arriving while the error shows changes nothing.
    view->bloc().add(CallHistoryDeferredUpdateEvent{});
    // Pending events are run first; otherwise the check could pass merely because the refresh had
    // not been handled yet.
    drain();
    EXPECT_TRUE(std::holds_alternative<CallHistoryErrorState>(view->bloc().state()));
}
