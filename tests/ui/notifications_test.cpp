#include "ui/notifications/snack_bar.h"
#include "ui/notifications/top_notification.h"
#include "ui/widgets/tr_label.h"

#include "support/virtual_time.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "print_qt.h"

using namespace merrow;
using namespace std::chrono_literals;

namespace {
class SnackBars : public ::testing::Test {
protected:
    SnackBars()
    {
        window.resize(400, 600);
        host = SnackBarHost::install(&window, timers);
        window.show();
    }
    SnackBar *current() { return host->current(); }

    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    QWidget window;
    SnackBarHost *host = nullptr;
};

class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};
} // namespace

TEST_F(SnackBars, AlertShowsTwentySecondsAtTheBottom)
{
    new SnackBarAlert(&window, QStringLiteral("Something failed"));
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->objectName(), QStringLiteral("SnackBarAlert"));
    EXPECT_TRUE(current()->isVisible());
    EXPECT_EQ(host->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(host->width(), window.width());
    EXPECT_NE(current()->findChild<QPushButton *>(QStringLiteral("dismissButton")), nullptr);
    timers.advance(19'999ms);
    EXPECT_NE(current(), nullptr);
    timers.advance(1ms);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBars, SecondAlertReplacesTheFirstAtOnce)
{
    QPointer<SnackBar> first = new SnackBarAlert(&window, QStringLiteral("First"));
    bool firstDismissed = false;
    QObject::connect(first, &SnackBar::dismissed, [&] { firstDismissed = true; });
    timers.advance(15s);
    auto *second = new SnackBarAlert(&window, QStringLiteral("Second"));
    EXPECT_TRUE(firstDismissed);
    EXPECT_EQ(current(), second);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    timers.advance(19s); // the first one's time is long past; the second keeps its own 20 s
    EXPECT_EQ(current(), second);
    timers.advance(1s);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBars, AlertThatNeverHidesHasNoTimerAndKeepsItsLink)
{
    LinkCatcher catcher;
    new SnackBarAlert(&window, QStringLiteral("Update available. "), false, QStringLiteral("https://example.com/download/"),
                      QStringLiteral("Download"));
    EXPECT_EQ(timers.pending(), 0u);
    auto *label = current()->findChild<QLabel *>(QStringLiteral("snackText"));
    ASSERT_NE(label, nullptr);
    Q_EMIT label->linkActivated(QStringLiteral("https://example.com/download/"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://example.com/download/")));
    timers.advance(std::chrono::hours(24 * 400));
    ASSERT_NE(current(), nullptr);
    QTest::mouseClick(current()->findChild<QPushButton *>(QStringLiteral("dismissButton")), Qt::LeftButton);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBars, InfoShowsFourSecondsAndReplacesAnAlert)
{
    new SnackBarAlert(&window, QStringLiteral("Error"), false);
    new SnackBarInfo(&window, QStringLiteral("Saved"));
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->objectName(), QStringLiteral("SnackBarInfo"));
    EXPECT_EQ(current()->findChild<QPushButton *>(QStringLiteral("dismissButton")), nullptr);
    timers.advance(4s);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SnackBars, TextIsShownAsPlainText)
{
    new SnackBarAlert(&window, QStringLiteral("<b>server</b> <img src=x>"), true, QStringLiteral("https://e.com/"),
                      QStringLiteral("<i>link</i>"));
    auto *label = current()->findChild<QLabel *>(QStringLiteral("snackText"));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("&lt;b&gt;server&lt;/b&gt; &lt;img")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("&lt;i&gt;link&lt;/i&gt;</a>")));
    new SnackBarInfo(&window, QStringLiteral("<b>x</b>"));
    label = current()->findChild<QLabel *>(QStringLiteral("snackText"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(SnackBars, FollowsTheWindowSize)
{
    new SnackBarInfo(&window, QStringLiteral("Saved"));
    window.resize(320, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->width(), 320);
    EXPECT_EQ(host->geometry().bottom(), 499);
}

TEST(TopNotification, ShowsTheTranslatedTextOnItsColour)
{
    TopNotification strip(QStringLiteral("No internet connection"), QStringLiteral("cloud_off"), QColor::fromRgba(0xFFCC561E));
    strip.resize(320, strip.sizeHint().height());
    EXPECT_EQ(strip.textLabel()->english(), QStringLiteral("No internet connection"));
    const QImage image = strip.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor::fromRgba(0xFFCC561E));
}

#include "notifications_test.moc"
