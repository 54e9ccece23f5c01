// Calls through the program's own widgets: its real root signed in against the demo environment (the
// demo service, its Kamailio and the demo peer in processes of their own), the dialer, the call bars,
// the call screen, the contact book with the call screen's sheet and the call history as the
// manager uses them, on virtual time.

#include "app/qel_app.h"
#include "bloc/core/core_navigation_menu.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/row_list.h"
#include "views/call/call_view.h"
#include "views/call_bars/core_call_bar_view.h"
#include "views/call_history/call_history_view.h"
#include "views/contact_book/contact_book_view.h"
#include "views/core/core_navigation_bar_view.h"
#include "views/call_bars/core_calling_call_bar_view.h"
#include "views/core/core_page.h"
#include "views/dialer/dialer_view.h"
#include "views/tessar_info_qel/tessar_info_qel_view.h"
#include "bloc/voip/voip_bloc.h"
#include "support/demo_program_test.h"
#include "support/fake_caller_info.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/navigator.h"
#include "ui/widgets/modal_bottom_sheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTabBar>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>


using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kManagerSip = "101-201";

class ProgramCalls : public DemoProgramTest {
protected:
    VoIPBloc &voip() { return program.corePage()->voip(); }
    ExtendedCall *activeCall() { return voip().state().activeCall.get(); }
    CallView *callView() const { return qobject_cast<CallView *>(program.topPage()); }
    QString callViewText(const char *name) const
    {
        auto *label = callView()->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool peerSays(const QByteArray &line)
    {
        return program.service().waitForOutput("demo peer: " + line, kNetworkWait);
    }
};

} // namespace

TEST_F(ProgramCalls, DialledFromTheDialerThePeerAnswersAndTheCallIsHeldKeyedAndEnded)
{
    // The main page opens on the dialer: the peer's number as the manager types it.
    auto *dialer = program.corePage()->findChild<DialerView *>();
    ASSERT_NE(dialer, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialer->isVisible(); }));
    QTest::keyClicks(dialer->field(), QStringLiteral("+") + FakeCallerInfo{}.knownCallerId);
    click(dialer->controls()->middleButton());

    // The call screen comes at once; the peer answers after two rings.
    ASSERT_TRUE(waitFor([&] { return callView() != nullptr; }));
    ASSERT_TRUE(peerSays("call from " + kManagerSip + ": ringing"));
    ASSERT_TRUE(
        waitFor([&] { return activeCall() && activeCall()->extendedStatus == ExtendedCallStatuses::progress; }, 20s));
    ASSERT_TRUE(waitFor([&] { return callViewText("callViewStatus") == "Progress"; }));
    // The duration runs with the program's clock.
    const QString shownAt = callViewText("callViewDuration");
    timers.advance(2s);
    ASSERT_TRUE(waitFor([&] { return callViewText("callViewDuration") != shownAt; }));

    // Held and taken back from the action bar, as the stack reports it.
    click(callView()->actionButton(CallScreenAction::pause));
    ASSERT_TRUE(waitFor([&] { return activeCall()->isHold() && callView()->actionButton(CallScreenAction::play); }));
    click(callView()->actionButton(CallScreenAction::play));
    ASSERT_TRUE(waitFor([&] { return !activeCall()->isHold() && callView()->actionButton(CallScreenAction::pause); }));

    // The call screen's keypad sends the keys the peer hears.
    click(callView()->findChild<QAbstractButton *>(QStringLiteral("DialpadButton")));
    ModalBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = callView()->window()->findChild<ModalBottomSheet *>()) != nullptr; }));
    auto *keypad = sheet->findChild<DialerView *>();
    ASSERT_NE(keypad, nullptr);
    click(keypad->numPad()->key(QStringLiteral("5")));
    EXPECT_TRUE(peerSays("DTMF 5\n"));
    sheet->dismiss();

    // Hung up from the call screen: the peer hears the end, the screen leaves 3 s later.
    ASSERT_TRUE(waitFor([&] { return callView()->actionButton(CallScreenAction::hangupCall) != nullptr; }));
    click(callView()->actionButton(CallScreenAction::hangupCall));
    EXPECT_TRUE(peerSays("call with " + kManagerSip + " ended by the other side"));
    ASSERT_TRUE(waitFor([&] { return voip().state().calls().isEmpty(); }));
    timers.advance(CallView::kCloseDelay);
    EXPECT_TRUE(waitFor([&] { return program.root()->navigator().topRouteName() == "/core"; }));
}

TEST_F(ProgramCalls, ThePeersCallRingsInTheBarIsAnsweredThereAndEndedOnTheCallScreen)
{
    ASSERT_TRUE(program.askPeerToCall());

    // The blue ringing bar on the main page, with its answer button.
    CoreCallingCallBarView *bar = nullptr;
    ASSERT_TRUE(waitFor([&] {
        bar = program.corePage()->findChild<CoreCallingCallBarView *>();
        return bar && bar->isVisible() && bar->answer() && bar->answer()->isVisible();
    }));
    click(bar->answer());

    // Answered and on the call screen with the caller's number.
    ASSERT_TRUE(waitFor([&] { return callView() != nullptr; }));
    ASSERT_TRUE(
        waitFor([&] { return activeCall() && activeCall()->extendedStatus == ExtendedCallStatuses::progress; }));
    EXPECT_TRUE(peerSays("call with " + kManagerSip + " answered"));
    ASSERT_TRUE(waitFor([&] { return callViewText("callViewStatus") == "Progress"; }));
    // The service announced the call with its visitor: the screen shows what it knows of them.
    auto *visitor = qobject_cast<TessarInfoQELView *>(callView()->qelPart());
    ASSERT_NE(visitor, nullptr);
    EXPECT_TRUE(waitFor([&] {
        const auto *loaded = std::get_if<TessarInfoQELLoadedState>(&visitor->bloc().state());
        return loaded && loaded->clientId == FakeCallerInfo{}.knownClientId;
    })) << "state "
        << visitor->bloc().state().index() << ", client id " << visitor->clientId().toStdString();

    click(callView()->actionButton(CallScreenAction::hangupCall));
    EXPECT_TRUE(peerSays("call with " + kManagerSip + " ended by the other side"));
    EXPECT_TRUE(waitFor([&] { return voip().state().calls().isEmpty(); }));
}

namespace {

// The directory pages over the program's main page. The program's clock starts at the real time:
// the demo service dates its call history from it.
class DirectoryProgram : public ProgramCalls {
protected:
    void SetUp() override
    {
        clock.setWall(QDateTime::currentDateTime());
        ProgramCalls::SetUp();
    }
    void navigate(int index)
    {
        QTest::mouseClick(program.corePage()->navigationBar()->item(index), Qt::LeftButton);
    }
    static QStringList titles(RowListView *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->rows()->row(i).title;
        return names;
    }
    static int rowOf(RowListView *list, const QString &title) { return int(titles(list).indexOf(title)); }
    // Chooses `item` in the menu of row `row`, opened by a click on its three dots.
    bool choose(RowListView *list, int row, const QString &item)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(row).menu.center());
        auto *menu = list->viewport()->findChild<PopupMenu *>();
        if (!menu || !menu->line(item) || !menu->line(item)->isEnabled())
            return false;
        QTest::mouseClick(menu->line(item), Qt::LeftButton);
        return true;
    }
    static bool loaded(ContactBookView *view)
    {
        return view && view->currentPage() == view->tabsPage() && view->bloc().runningHandlers() == 0;
    }
};

} // namespace

TEST_F(DirectoryProgram, ThePeerIsCalledFromTheContactBookAndTransferredFromTheCallScreensSheet)
{
    navigate(CoreNavigationMenu::contactBookIndex);
    ContactBookView *book = nullptr;
    ASSERT_TRUE(waitFor([&] {
        book = program.corePage()->findChild<ContactBookView *>();
        return loaded(book);
    }));
    // Every employee, in the server's order, once the online filter is off.
    QTest::mouseClick(book->onlineBox(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return loaded(book) && book->employeesList()->count() == 5; }));
    EXPECT_EQ(titles(book->employeesList()),
              QStringList({"Test Manager", "Iryna Bondar", "Marek Nowak", "Émile Durand", "Demo Colleague"}));

    // Called from its row; the page stays (an employee's call opens no call screen).
    ASSERT_TRUE(choose(book->employeesList(), rowOf(book->employeesList(), "Demo Colleague"), "Call"));
    ASSERT_TRUE(peerSays("call from 101-201: ringing"));
    ASSERT_TRUE(
        waitFor([&] { return activeCall() && activeCall()->extendedStatus == ExtendedCallStatuses::progress; }, 20s));
    EXPECT_EQ(activeCall()->number, FakeCallerInfo{}.knownCallerId);

    // The call bar opens the call screen; "New call" opens the contact book in the sheet.
    CoreCallBarView *bar = nullptr;
    ASSERT_TRUE(waitFor([&] {
        bar = program.corePage()->findChild<CoreCallBarView *>();
        return bar && bar->isVisible();
    }));
    QTest::mouseClick(bar, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return callView() != nullptr; }));
    auto *newCall = callView()->findChild<QAbstractButton *>(QStringLiteral("NewCallButton"));
    ASSERT_NE(newCall, nullptr);
    QTest::mouseClick(newCall, Qt::LeftButton);
    ContactBookView *sheetBook = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto *sheet = callView()->window()->findChild<ModalBottomSheet *>();
        sheetBook = sheet ? qobject_cast<ContactBookView *>(sheet->content()) : nullptr;
        return loaded(sheetBook);
    }));
    ASSERT_TRUE(sheetBook->inSheet());

    // A transfer to a colleague: the peer receives the REFER (and, being one of ours, declines it).
    ASSERT_TRUE(choose(sheetBook->employeesList(), rowOf(sheetBook->employeesList(), "Iryna Bondar"), "Transfer call"));
    EXPECT_TRUE(peerSays("REFER from 101-201 declined"));
    EXPECT_TRUE(waitFor([&] { return callView()->window()->findChild<ModalBottomSheet *>() == nullptr; }))
        << "the sheet closes";

    ASSERT_TRUE(waitFor([&] { return callView()->actionButton(CallScreenAction::hangupCall) != nullptr; }));
    QTest::mouseClick(callView()->actionButton(CallScreenAction::hangupCall), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return voip().state().calls().isEmpty(); }));
}

TEST_F(DirectoryProgram, AMissedCallIsCalledBackFromTheHistory)
{
    navigate(CoreNavigationMenu::callHistoryIndex);
    CallHistoryView *history = nullptr;
    ASSERT_TRUE(waitFor([&] {
        history = program.corePage()->findChild<CallHistoryView *>();
        return history && history->missedCallsList()->count() > 0;
    }));
    history->tabBar()->setCurrentIndex(1);
    RowListView *missed = history->missedCallsList();
    ASSERT_TRUE(waitFor([&] { return missed->isVisible(); }));
    EXPECT_EQ(missed->rows()->row(0).title, "Taras Melnyk");

    // A tap calls the number back and, from the main page, opens the call screen.
    QTest::mouseClick(missed->viewport(), Qt::LeftButton, {}, missed->geometryOf(0).title.center());
    ASSERT_TRUE(waitFor([&] { return callView() != nullptr; }));
    EXPECT_TRUE(waitFor([&] {
        for (const auto &call : voip().state().calls())
            if (call->number == QStringLiteral("+380671112233"))
                return true;
        return activeCall() && activeCall()->number == QStringLiteral("+380671112233");
    }));
    // Nobody has that number: the call fails (or is hung up here), and the program is left idle.
    if (callView() && callView()->actionButton(CallScreenAction::hangupCall))
        QTest::mouseClick(callView()->actionButton(CallScreenAction::hangupCall), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return voip().state().calls().isEmpty(); }));
}
