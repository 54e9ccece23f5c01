// The settings hub over the main page: its rows and build name, and the upload every settings
// page's back arrow makes.
#include "support/settings_fixture.h"

#include "ui/widgets/page_frames.h"
#include "ui/widgets/tr_label.h"
#include "views/settings/application_settings_view.h"
#include "views/settings/call_history_settings_view.h"
#include "views/settings/notifications_and_sounds_settings_view.h"
#include "views/settings/settings_widgets.h"
#include "views/settings/tessarin_settings_view.h"
#include "views/settings/voip_settings_view.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The tests go through the hub's rows and the pages' back arrows, and watch the route names, the
// number of uploads and the snack bar. Rows are addressed by position, so their order matters to
// the tests that open a page by number. A change is stored as soon as it is made, while the upload
// waits for the page's back arrow, so a failed upload does not lose the change.
class SettingsHubTest : public SettingsFixture {};

TEST_F(SettingsHubTest, ShowsTheFivePagesInOrderAndCopiesTheBuildName)
{
    openHub();
    QStringList titles;
    for (QWidget *row : hub->rows())
        titles << row->findChild<TrLabel *>(QStringLiteral("title"))->english();
    // The untranslated texts are compared, so the result does not depend on the language in use.
    EXPECT_EQ(titles,
              (QStringList{"Application settings", "Notifications and sounds", "Tessarin settings",
                           "Call history settings", "VoIP settings"}));
    EXPECT_EQ(hub->page()->titleLabel()->english(), "Settings");

    QTest::mouseClick(hub->buildLabel(), Qt::LeftButton);
    settlePage();
    EXPECT_EQ(QApplication::clipboard()->text(), "linux merrow-desk 1.2.3 main 0123456");
    EXPECT_EQ(snackText(), "Version copied to clipboard");
}

TEST_F(SettingsHubTest, EveryPagesBackArrowUploadsEvenUnchangedAndLeavingTheHubDoesNot)
{
    openHub();
    // These follow the order of the rows, so one index serves both lists.
    const QStringList routes{"ApplicationSettingsView", "NotificationsAndSoundsSettingsView", "TessarinSettingsView",
                             "CallHistorySettings", "VoIPSettingsView"};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(routes[row].toStdString());
        // Taken before the page opens, so the difference of one covers the whole visit: opening
        // the page must not add an upload of its own.
        const std::size_t before = uploads();
        QTest::mouseClick(hub->rows().at(row), Qt::LeftButton, {}, QPoint(4, 4));
        settlePage();
        ASSERT_EQ(names.back(), routes[row]);
        ASSERT_EQ(stack.back()->objectName(), routes[row]);
        auto *frame = stack.back()->findChild<SettingsPage *>();
        ASSERT_TRUE(frame);
        frame->page()->backButton()->click();
        settleUpload();
        EXPECT_EQ(names.back(), "SettingsView");
        EXPECT_EQ(uploads(), before + 1);
        EXPECT_EQ(snackText(), "Settings saved successfully");
        // Left in place, this message could pass for the one of the next page.
        SnackBarHost::of(host.get())->dismissCurrent();
    }

    const std::size_t before = uploads();
    hub->page()->backButton()->click();
    settlePage();
    // Time moves on as well, so an upload that was merely delayed would still show in the count.
    advance(1s);
    settlePage();
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(uploads(), before);
}

TEST_F(SettingsHubTest, WithTheServiceUnreachableTheFailureShowsAndTheChangeStaysStored)
{
    openHub();
    // The reply must be prepared before the back arrow is clicked, since that click sends the
    // request.
    demo.api().onRpc(QStringLiteral("saveSettings"), FakeReply::cutMidBody());
    auto *history = openRow<CallHistorySettingsView>(3);
    ASSERT_TRUE(history);
    history->periods()->activated(history->periods()->findText(QStringLiteral("60")));
    settlePage();
    history->page()->page()->backButton()->click();
    settleUpload();
    EXPECT_EQ(snackText(), "Oops! Something went wrong while saving the settings");
    // The choice was stored before the upload was tried, and the failure does not take it back.
    EXPECT_EQ(stored().callHistorySettings.periodInDays, "60");
}

} // namespace
