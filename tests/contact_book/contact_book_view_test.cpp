// The contact book page and the call screen's sheet, offscreen over the real controller and the fake
// service: the tabs and their empty pages, one search text in both tabs, the department filter, and
// the menu rules (own row, offline colleague, the call limit, transfers).
#include "support/directory_bloc_fixture.h"

#include "bloc/contact_book/contact_book_bloc.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/tr_label.h"
#include "views/contact_book/contact_book_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Shows the view over a real bloc and the fake service and records what it asks of its
// surroundings: contact pages to open and requests to close the sheet. The helpers find rows by
// name and click at positions taken from the list itself, so tests hold no coordinates.
class ContactBookViewTest : public DirectoryBlocFixture {
protected:
    // Calls must be set up before a view is opened, because openView() hands the view a plain
    // pointer to `voip`.
    ContactBookViewTest() { makeVoip(); }

    ContactBookView *openView(bool sheet = false)
    {
        ContactBookViewActions actions;
        actions.context.voip = voip.get();
        actions.openContactPage = [this](const ContactPageArgs &args) { opened.push_back(args); };
        // A set closeSheet is all that sets the call screen's sheet apart from the page here; on
        // the page it stays empty and `sheetClosed` remains 0.
        if (sheet)
            actions.closeSheet = [this] { ++sheetClosed; };
        auto *view = show(new ContactBookView(
            BlocHandle<ContactBookBloc>(new ContactBookBloc({contactBook, userRepository, connectivity}, timers.source())),
            std::move(actions)));
        // Returns once the tabs are the current page, so callers can read rows and headers
        // straight away.
        EXPECT_TRUE(settle([view] { return view->currentPage() == view->tabsPage(); }));
        return view;
    }
    // The row of `name` in the employees list, or -1.
    static int rowOf(ContactBookView *view, const QString &name)
    {
        // Just the rows that pass the current filters are searched. Marek Nowak is offline, so he
        // gives -1 until the online box is cleared.
        for (int i = 0; i < view->employeesList()->count(); ++i)
            if (view->employeesList()->rows()->row(i).title == name)
                return i;
        return -1;
    }
    // The menu of an employee's row, opened by a click on its three dots.
    PopupMenu *clickEmployeeMenu(ContactBookView *view, const QString &name)
    {
        const int row = rowOf(view, name);
        // A missing row gives nullptr, which the caller's ASSERT_TRUE(menu) turns into a failure
        // before the menu is used.
        if (row < 0)
            return nullptr;
        RowListView *list = view->employeesList();
        // The click goes to the viewport because geometryOf() gives the rectangle of the dots in
        // its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->geometryOf(row).menu.center());
        // findChild returns the first popup under the viewport. Close an earlier menu and drain()
        // before opening the next, or the old one may be found.
        return list->viewport()->findChild<PopupMenu *>();
    }
    // Call this after each change of a filter or search: headers and rows are up to date just when
    // the bloc has no handler running and the pending events have been processed.
    void finishLoads(ContactBookView *view)
    {
        settle([view] { return view->bloc().runningHandlers() == 0; });
        drain();
    }

    std::vector<ContactPageArgs> opened;
    int sheetClosed = 0;
};

} // namespace

TEST_F(ContactBookViewTest, ThePageListsEmployeesWithPresenceAndOneSearchFiltersBothTabs)
{
    ContactBookView *view = openView();
    EXPECT_EQ(view->tabBar()->tabText(0), "Employees");
    EXPECT_EQ(view->tabBar()->tabText(1), "Departments");
    EXPECT_EQ(view->tabBar()->currentIndex(), 0);
    // The online box is ticked at the start, so three of the four employees are shown; clearing it
    // below brings the count to 4.
    EXPECT_EQ(view->employeesHeader()->text(), "Employees : 3");
    EXPECT_TRUE(view->onlineBox()->isChecked());
    // This is a reference into the list's rows, so it is read before the filter changes. After the
    // reload the row is looked up again by name.
    const ListRow &me = view->employeesList()->rows()->row(0);
    EXPECT_EQ(me.title, "Test Manager");
    EXPECT_EQ(me.initials, "TM");
    EXPECT_EQ(me.detail, "Ext. number: 201");
    EXPECT_EQ(me.presence, QColor::fromRgba(0xFF4BAE50));

    view->onlineBox()->click();
    finishLoads(view);
    EXPECT_EQ(view->employeesHeader()->text(), "Employees : 4");
    EXPECT_EQ(view->employeesList()->rows()->row(rowOf(view, "Marek Nowak")).presence, QColor::fromRgba(0xFFEB5757));

    // Typing in one tab's field shows the text in the other and filters both lists; the field keeps
    // its text through the reloads that the search causes.
    QTest::keyClicks(view->employeesSearch(), QStringLiteral("sup"));
    // keyClicks sends "s", "u" and "p" as separate keys, so more than one search can be under way;
    // the checks are valid just after the last has ended.
    finishLoads(view);
    EXPECT_EQ(view->departmentsSearch()->text(), "sup");
    EXPECT_EQ(view->employeesSearch()->text(), "sup");
    EXPECT_EQ(view->departmentsHeader()->text(), "Departments : 1");
    EXPECT_EQ(view->departmentsList()->rows()->row(0).title, "Support");
    EXPECT_EQ(view->departmentsList()->rows()->row(0).detail, signedInUser().host);
    EXPECT_EQ(view->employeesHeader()->text(), "Employees : 0");
    EXPECT_FALSE(view->employeesEmptyPage()) << "with a filter set, an empty result is a count of 0";
    EXPECT_EQ(std::get<ContactBookLoadedState>(view->bloc().state()).search, "sup");

    view->tabBar()->setCurrentIndex(1);
    // The field still holds "sup" and typing appends to it, so without clear() the search would be
    // for "sup20".
    view->departmentsSearch()->clear();
    QTest::keyClicks(view->departmentsSearch(), QStringLiteral("20"));
    finishLoads(view);
    EXPECT_EQ(view->employeesSearch()->text(), "20");
    // All four employees match "20", which is part of extensions such as 201 and 202, while
    // neither department does. The tabs share the text but count their own results.
    EXPECT_EQ(view->employeesHeader()->text(), "Employees : 4");
    EXPECT_TRUE(view->departmentsEmptyPage() == nullptr);
    EXPECT_EQ(view->departmentsHeader()->text(), "Departments : 0");
}

TEST_F(ContactBookViewTest, TheDepartmentFilterListsEveryDepartmentThenNoDepartmentAndStaysOpen)
{
    ContactBookView *view = openView();
    QTest::mouseClick(view->departmentFilterButton(), Qt::LeftButton);
    // The filter menu is a child of its button, not of a list's viewport as the row menus are.
    auto *menu = view->departmentFilterButton()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    // The departments are keyed by their ids in the order of the server. The key "none" stands
    // last and selects employees without a department.
    EXPECT_EQ(menu->keys(), QStringList({"1011", "1012", "none"}));
    EXPECT_EQ(menu->line(QStringLiteral("none"))->text(), "No department");
    QTest::mouseClick(menu->line(QStringLiteral("none")), Qt::LeftButton);
    finishLoads(view);
    EXPECT_TRUE(menu->isVisible()) << "the filter menu stays open";
    EXPECT_EQ(std::get<ContactBookLoadedState>(view->bloc().state()).onlyDepartments, std::set<QString>({"none"}));
    EXPECT_EQ(view->employeesHeader()->text(), "Employees : 1");
    // The same line is clicked a second time through the same pointer, which works because the
    // menu has stayed open. The second click takes "none" out of the set and leaves no filter.
    QTest::mouseClick(menu->line(QStringLiteral("none")), Qt::LeftButton);
    finishLoads(view);
    EXPECT_TRUE(std::get<ContactBookLoadedState>(view->bloc().state()).onlyDepartments.empty());
}

TEST_F(ContactBookViewTest, TheMenusFollowTheRulesOfTheRowAndTheCalls)
{
    ContactBookView *view = openView();
    // Clearing the online box brings Marek Nowak into the list; his menu is needed below.
    view->onlineBox()->click();
    finishLoads(view);

    // Own row: no call; "Info" opens the own contact page.
    PopupMenu *menu = clickEmployeeMenu(view, "Test Manager");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->keys(), QStringList({"Call", "Info"}));
    EXPECT_FALSE(menu->line("Call")->isEnabled());
    QTest::mouseClick(menu->line("Info"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isMe);
    EXPECT_EQ(opened[0].employee.extensionNumber, "201");
    drain();

    // Offline colleague: no call, info allowed.
    menu = clickEmployeeMenu(view, "Marek Nowak");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->line("Call")->isEnabled());
    EXPECT_TRUE(menu->line("Info")->isEnabled());
    // No line was chosen in this menu, so it has to be closed by hand before the next one is
    // opened.
    menu->close();
    drain();

    // An online colleague is called by extension, with no client id.
    menu = clickEmployeeMenu(view, "Iryna Bondar");
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    settleVoip();
    EXPECT_EQ(stack().placed, QStringList({"202"}));
    EXPECT_EQ(sheetClosed, 0);

    // Five calls: the limit message, nothing sent.
    for (int i = 1; i <= 4; ++i)
        newCall(QString::number(i), true);
    newCall(QStringLiteral("5"), false);
    // Makes sure that five calls exist before the click; with fewer, the refusal below would say
    // nothing about the limit.
    ASSERT_EQ(voip->state().calls().size(), 5);
    menu = clickEmployeeMenu(view, "Iryna Bondar");
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
    settleVoip();
    // The one entry is the earlier call to 202, so the refused click has placed nothing.
    EXPECT_EQ(stack().placed.size(), 1);
    EXPECT_EQ(snackText(), "You have reached maximum active calls");
}

// With the SIP server out of reach a call from the page or the call screen's sheet is refused with
// the dialer's message; the sheet stays open.
TEST_F(ContactBookViewTest, ACallWithoutTheSipTransportIsRefusedWithTheDialersMessage)
{
    // The connection is dropped before a view exists, so the page and the sheet both meet the same
    // state.
    dropSipTransport();
    for (bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "the sheet" : "the page");
        ContactBookView *view = openView(sheet);
        view->onlineBox()->click();
        finishLoads(view);
        PopupMenu *menu = clickEmployeeMenu(view, "Iryna Bondar");
        ASSERT_TRUE(menu);
        QTest::mouseClick(menu->line("Call"), Qt::LeftButton);
        settleVoip();
        expectRefusedWithoutConnection();
        // In the second round closeSheet is set, so a count of 0 shows that the refused call did
        // not close the sheet.
        EXPECT_EQ(sheetClosed, 0);
        // The view is deleted at the end of each round, so the sheet is tested without the page
        // from the first round still open.
        delete view;
        drain();
    }
}

TEST_F(ContactBookViewTest, TheSheetTransfersOnlyWhileACallIsInConversationAndNoneRings)
{
    auto talking = talkingCall(QStringLiteral("a"), true);
    auto ringing = newCall(QStringLiteral("b"), true);
    // The ringing call is what blocks the transfer, so the test stops here if it is not counted as
    // one.
    ASSERT_EQ(voip->state().callingCalls().size(), 1);
    ContactBookView *view = openView(true);

    PopupMenu *menu = clickEmployeeMenu(view, "Iryna Bondar");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->keys(), QStringList({"Call", "Transfer call"})) << "the sheet has no Info";
    // The line can be clicked even though the transfer cannot go ahead. The refusal comes after
    // the click: no "refer" reaches the call and the sheet stays open.
    EXPECT_TRUE(menu->line("Transfer call")->isEnabled());
    QTest::mouseClick(menu->line("Transfer call"), Qt::LeftButton);
    settleVoip();
    EXPECT_FALSE(talking->ops.join(',').contains("refer")) << "a ringing call blocks the transfer";
    EXPECT_EQ(sheetClosed, 0);

    // The department's transfer is grey while it cannot go ahead.
    RowListView *departments = view->departmentsList();
    // The departments tab must be in front before its row is clicked, as the list is hidden behind
    // the employees tab until then.
    view->tabBar()->setCurrentIndex(1);
    QTest::mouseClick(departments->viewport(), Qt::LeftButton, {}, departments->geometryOf(0).menu.center());
    menu = departments->viewport()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    // The text of a menu line is drawn by a QLabel inside the button, so the colour is read from
    // the label's palette and not from the button.
    const auto colourOf = [](QAbstractButton *line) {
        return line->findChild<QLabel *>()->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(colourOf(menu->line("Transfer call")), QColor::fromRgba(0xFF979797));
    menu->close();
    drain();

    voip->add(DeclineCallControlVoIPEvent(QStringLiteral("b")));
    // Besides the decline event, the test reports the end of call "b" from the fake stack. The
    // transfer is tried again just after callingCalls() is empty.
    stack().report(ringing, sip::SipCallStateKind::ended);
    settleVoip();
    ASSERT_TRUE(voip->state().callingCalls().isEmpty());
    // The transfer applies to the call in conversation, so "a" is made the active call before the
    // menu is opened again.
    voip->add(ChangeActiveControlVoipEvent(QStringLiteral("a")));
    settleVoip();
    // The menu is opened anew because the earlier one was closed; its colour now has to show that
    // the transfer can go ahead.
    QTest::mouseClick(departments->viewport(), Qt::LeftButton, {}, departments->geometryOf(0).menu.center());
    menu = departments->viewport()->findChild<PopupMenu *>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(colourOf(menu->line("Transfer call")), QColor::fromRgba(0xFF1D221D));
    QTest::mouseClick(menu->line("Transfer call"), Qt::LeftButton);
    settleVoip();
    // Row 0 is Sales, whose extension is 301, so the message names the number the call was sent
    // to.
    EXPECT_EQ(snackText(), "Transfer to 301");
    // The count of 1 belongs to this transfer alone, since the blocked attempt above left it at 0.
    EXPECT_EQ(sheetClosed, 1);
    EXPECT_TRUE(talking->ops.join(',').contains("refer")) << talking->ops.join(',').toStdString();
    (void)ringing;
}
