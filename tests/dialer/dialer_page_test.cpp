// The dialer as the main page shows it: its page, and its number across page switches and on the
// call screen's keypad.
#include "support/core_page_fixture.h"

#include "views/core/core_navigation_bar_view.h"
#include "bloc/core/core_navigation_menu.h"
#include "views/core/core_page.h"
#include "views/dialer/dialer_view.h"
#include "support/fake_system.h"
#include "ui/notifications/snack_bar.h"
#include "ui/widgets/page_frames.h"

#include <QTest>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class DialerPageTest : public CorePageFixture {
protected:
    // The page's links capture this fixture and write to pushed and pushedPage. Those members are
    // destroyed before the base class's host, so the host has to go first.
    ~DialerPageTest() override { host.reset(); }

    void openPage()
    {
        ASSERT_TRUE(startAndSettle());
        // The links stand in for the program around the page: a pushed page is recorded by name
        // and not shown, and an empty widget takes the place of the call screen.
        CorePageLinks links{
            .launcher = launcher,
            .time = timers.source(),
            .pushPage =
                [this](QWidget *p, const QString &name) {
                    pushed << name;
                    // Takes ownership of the pushed page; another push would delete the one before
                    // it.
                    pushedPage.reset(p);
                },
            .buildCallView = [](const CallViewContext &, const QString &) -> QWidget * { return new QWidget; },
        };
        showPage(std::move(links));
    }
    void navigate(int index)
    {
        // Clicks the real navigation item, so the bar's own handling is part of the test.
        QTest::mouseClick(page->navigationBar()->item(index), Qt::LeftButton);
        settlePage();
    }
    // Gives null if the page at that index is not a DialerView, which the tests check before they
    // use it.
    DialerView *dialerPage() const
    {
        return qobject_cast<DialerView *>(page->fragment()->page(CoreNavigationMenu::dialerIndex));
    }

    std::unique_ptr<QWidget> pushedPage;
    QStringList pushed;
};

} // namespace

TEST_F(DialerPageTest, TheMainPageShowsTheDialerAndKeepsItsNumberAcrossPageSwitches)
{
    openPage();
    DialerView *dialer = dialerPage();
    ASSERT_TRUE(dialer);
    EXPECT_EQ(page->fragment()->currentWidget(), dialer);
    for (int index : {0, 1, 3, 4})
        EXPECT_TRUE(qobject_cast<ComingSoon *>(page->fragment()->page(index))) << index;

    // The typed space is filtered out, and the cleaned number must reach the dialer's state, not
    // just the field.
    QTest::keyClicks(dialer->field(), QStringLiteral("+38 099"));
    settlePage();
    EXPECT_EQ(page->dialer().state().number, "+38099");

    // The page is hidden and not rebuilt: the same pointer is checked again after coming back.
    navigate(0);
    EXPECT_FALSE(dialer->isVisible());
    navigate(CoreNavigationMenu::dialerIndex);
    ASSERT_TRUE(dialer->isVisible());
    EXPECT_EQ(dialer->field()->text(), "+38099");

    // The call screen's keypad is made with the main page's context and shares the number.
    DialerView callScreenKeypad(page->callViewContext(), timers);
    // This second view has had no input of its own, so its text can only come from the shared
    // state.
    EXPECT_EQ(callScreenKeypad.field()->text(), "+38099");
}

TEST_F(DialerPageTest, SubmitOnTheMainPageOpensTheCallScreen)
{
    openPage();
    DialerView *dialer = dialerPage();
    ASSERT_TRUE(dialer);
    QTest::keyClicks(dialer->field(), QStringLiteral("101"));
    QTest::keyClick(dialer->field(), Qt::Key_Return);
    // Return sets off three things: the call is placed, the call screen is pushed and the field is
    // emptied.
    settlePage();
    EXPECT_EQ(pushed, QStringList({"CallView"}));
    EXPECT_EQ(sipStacks.last().placed, QStringList({"101"}));
    EXPECT_EQ(dialer->field()->text(), "");
}
