/*
 * Checks which links reach the launcher and what the window's snack bar says when one is refused
 * or cannot be opened. A fake launcher records URLs, and virtual timers keep the snack bar
 * independent of real time.
 */
#include "support/fake_system.h"
#include "support/virtual_time.h"
#include "ui/notifications/snack_bar.h"
#include "ui/uri_helper.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace merrow;

TEST(UriHelper, OpensOnlyWebAndMailLinks)
{
    test::VirtualClock clock;
    test::VirtualTimers timers(clock);
    QWidget window;
    SnackBarHost *host = SnackBarHost::install(&window, timers);
    // Looks up the current snack bar on each call, and gives an empty string when none is showing.
    auto alert = [host] { return host->current() ? host->current()->text() : QString(); };
    test::RecordingUrlLauncher launcher;

    EXPECT_TRUE(UriHelper::launch(&window, "https://quendrova.com/terms-of-use/", launcher));
    EXPECT_TRUE(UriHelper::launch(&window, "http://example.com", launcher));
    EXPECT_TRUE(UriHelper::mailTo(&window, "privacy@quendrova.com", launcher));
    EXPECT_EQ(launcher.opened.size(), 3u);
    EXPECT_EQ(launcher.opened.back().toString(), "mailto:privacy@quendrova.com");
    EXPECT_EQ(alert(), "");

    for (const QString &refused : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("tel:+380441234567"), QStringLiteral("not a link"),
                                   QStringLiteral("https://"), QStringLiteral("")}) {
        EXPECT_FALSE(UriHelper::launch(&window, refused, launcher)) << refused.toStdString();
        EXPECT_EQ(alert(), "Could not launch " + refused);
    }
    // The count is still three: refused links are stopped before the launcher.
    EXPECT_EQ(launcher.opened.size(), 3u);

    launcher.accept = false; // the system has no handler
    EXPECT_FALSE(UriHelper::launch(&window, "https://example.com", launcher));
    EXPECT_EQ(alert(), "Could not launch https://example.com");
    EXPECT_FALSE(UriHelper::launch(nullptr, "file:///etc/passwd", launcher)); // no page to tell: only logged
}
