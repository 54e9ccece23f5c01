// The call bars on the main page, over the session's real main and call controllers.
#include "support/core_page_fixture.h"

#include "support/fake_system.h"
#include "ui/notifications/snack_bar.h"
#include "views/call_bars/core_call_row_view.h"
#include "views/call_bars/core_calling_call_bar_view.h"
#include "views/call_bars/core_waiting_call_list_call_bar_view.h"
#include "views/call_bars/core_waiting_calls_sheet_view.h"
#include "views/core/core_page.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Runs the page with a plain label as the call screen, named after the number it was built for.
// Each push is recorded as page name, space and label name: a push for 486001 reads "CallView
// 486001", and one without a number reads "CallView " with the space kept.
class CallBarsOnCorePageTest : public CorePageFixture {
protected:
    // The links given to the page capture this and write to pushed and pushedPages. Those members
    // are gone once the base destructor runs, so host is reset here first.
    ~CallBarsOnCorePageTest() override { host.reset(); }

    void openPage()
    {
        ASSERT_TRUE(startAndSettle());
        CorePageLinks links{
            .launcher = launcher,
            .time = timers.source(),
            .pushPage =
                [this](QWidget *pushedPage, const QString &name) {
                    pushed << name + QStringLiteral(" ") + pushedPage->objectName();
                    // The fixture takes ownership of the pushed page and does not show it. A test
                    // that needs the call screen to be current says so through navigation.show().
                    pushedPages.emplace_back(pushedPage);
                },
            .buildCallView = [](const CallViewContext &, const QString &number) -> QWidget * {
                auto *callView = new QLabel;
                callView->setObjectName(number);
                return callView;
            },
        };
        showPage(std::move(links));
    }
    std::shared_ptr<FakeSipCall> ringIn(const QString &id)
    {
        // The number is 48600 followed by the id, so id 1 calls from 486001.
        auto call = std::make_shared<FakeSipCall>(id, sip::SipCallDirection::incoming, QStringLiteral("48600") + id);
        sipStacks.made.back()->report(call, sip::SipCallStateKind::initiation);
        settlePage();
        return call;
    }
    // Opens the sheet of every call from the waiting bar and taps the row `index`.
    void tapRowOfTheSheet(std::size_t index)
    {
        CoreWaitingCallListCallBarView *bars = page->callBars();
        // Clicks near the corner, because the default centre could land on a child widget instead
        // of the bar itself.
        QTest::mouseClick(bars->waitingBar(), Qt::LeftButton, {}, QPoint(4, 4));
        settlePage();
        ASSERT_TRUE(bars->sheetContent());
        // Guards the index used below. A failed assertion leaves only this helper, and the calling
        // test goes on.
        ASSERT_LT(index, bars->sheetContent()->rows().size());
        QTest::mouseClick(bars->sheetContent()->rows()[index], Qt::LeftButton, {}, QPoint(4, 4));
        settlePage();
    }
    QString activeId() const
    {
        const auto &active = voipBloc->state().activeCall;
        // An empty string stands for no active call.
        return active ? active->id : QString();
    }

    std::vector<std::unique_ptr<QWidget>> pushedPages;
    QStringList pushed;
};

} // namespace

TEST_F(CallBarsOnCorePageTest, TheBarsTakeTheirSlotAsHighAsTheBarsTheyShow)
{
    openPage();
    CoreWaitingCallListCallBarView *bars = page->callBars();
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->objectName(), "callBarSlot");
    EXPECT_TRUE(bars->showActive());
    // With no calls the slot takes no height, and the first bar raises it to 60.
    EXPECT_EQ(bars->height(), 0);

    ringIn(QStringLiteral("1"));
    EXPECT_EQ(bars->height(), 60);
    EXPECT_FALSE(bars->ringingBar()->isHidden());
    EXPECT_EQ(bars->geometry().height(), 60) << "laid out at its height";

    QTest::mouseClick(bars->ringingBar(), Qt::LeftButton, {}, QPoint(4, 4));
    settlePage();
    EXPECT_EQ(activeId(), "1");
    // One push for one tap, and it carries the caller's number.
    EXPECT_EQ(pushed, QStringList({"CallView 486001"}));
}

TEST_F(CallBarsOnCorePageTest, TappingARowWhileTheCallScreenIsCurrentSwitchesWithoutASecondCallScreen)
{
    openPage();
    ringIn(QStringLiteral("1"));
    ringIn(QStringLiteral("2"));
    CoreWaitingCallListCallBarView *bars = page->callBars();
    ASSERT_FALSE(bars->waitingBar()->isHidden()) << "two calls ring";

    navigation.show(QStringLiteral("CallView"));
    settlePage();
    // The switch below depends on this page name, so it is confirmed before the row is tapped.
    ASSERT_EQ(coreBloc->state().currentPageName, "CallView");

    // Row 1 is the second call, since the rows count from 0 in the order the calls came in.
    tapRowOfTheSheet(1);
    EXPECT_EQ(activeId(), "2");
    EXPECT_FALSE(bars->isSheetOpen());
    // The active call changed and the sheet closed, but no page was pushed, as the call screen was
    // already current.
    EXPECT_TRUE(pushed.isEmpty());

    navigation.show(QStringLiteral("/core"));
    settlePage();
    // Back on the main page the same kind of tap must push the call screen as well as switch the
    // call.
    tapRowOfTheSheet(0);
    EXPECT_EQ(activeId(), "1");
    EXPECT_EQ(pushed, QStringList({"CallView "})) << "opened without a number";
}
