/*
 * Tests snack bars, the strip of a top notification, and the helpers that shorten and wrap their
 * texts. A bar is made with new on a window or on a page in it, is shown by the host installed on
 * that window and becomes its current bar; the tests mostly reach it through the host. Time is
 * virtual and moves when a test advances it, so a test can stop a millisecond short of a limit.
 * Layout changes and deferred deletions wait in Qt's event queue, which is why many tests run the
 * events before they look at the result.
 */
#include "ui/notifications/snack_bar.h"
#include "ui/notifications/top_notification.h"
#include "ui/widgets/tr_label.h"

#include "support/fake_system.h"
#include "support/virtual_time.h"
#include "ui/widgets/wrapping_text.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

namespace {
// A 400 by 600 window with a host on virtual timers. Members are destroyed in reverse order, so
// the window goes before the timers and the clock that its bars use; keep that order.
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

} // namespace

TEST_F(SnackBars, AlertShowsTwentySecondsAtTheBottom)
{
    new SnackBarAlert(&window, QStringLiteral("Something failed"));
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->objectName(), QStringLiteral("SnackBarAlert"));
    EXPECT_TRUE(current()->isVisible());
    // QRect::bottom() is the last row inside, top + height - 1, so a host flush with the foot of a
    // 600 high window gives 599.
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
    // Guarded, because the replaced bar may be deleted or merely hidden; the test accepts either.
    QPointer<SnackBar> first = new SnackBarAlert(&window, QStringLiteral("First"));
    bool firstDismissed = false;
    QObject::connect(first, &SnackBar::dismissed, [&] { firstDismissed = true; });
    // The second bar starts at 15 s and is due at 35 s. The steps below reach 34 s, well past the
    // first one's 20 s, and then 35 s.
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
    test::RecordingUrlLauncher catcher;
    // The third argument turns automatic hiding off, hence no pending timer.
    new SnackBarAlert(
        &window, QStringLiteral("Update available. "), false,
        SnackBarLink{QStringLiteral("https://example.com/download/"), QStringLiteral("Download"), catcher});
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
    // This alert has no time limit of its own, so the 4 s below can only be the info bar's.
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
    test::RecordingUrlLauncher launcher;
    // A label with a link has to be rich text, so the message and the link's text must be escaped
    // to keep their tags visible as characters. An info bar is made without a link and sets its
    // label to plain text instead.
    new SnackBarAlert(&window, QStringLiteral("<b>server</b> <img src=x>"), true,
                      SnackBarLink{QStringLiteral("https://e.com/"), QStringLiteral("<i>link</i>"), launcher});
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

// A navigation bar or an action bar at the foot of the window is never covered: the snack bar sits
// right above it while it shows, and moves with it.
TEST_F(SnackBars, SitAboveTheBarsKeptClear)
{
    // From top to bottom: 30 px kept clear, the page, and a 60 px bar at the foot. With no margins
    // or spacing the bar begins at 600 - 60 = 540, and the host has to end at 539.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *page = new QWidget;
    layout->addWidget(page, 1);
    auto *bar = new QWidget;
    bar->setFixedHeight(60);
    SnackBarHost::keepClear(bar);
    layout->addWidget(bar);
    auto *above = new QWidget; // kept clear, but not at the foot: not in the way
    above->setFixedHeight(30);
    SnackBarHost::keepClear(above);
    layout->insertWidget(0, above);
    QCoreApplication::processEvents();
    ASSERT_EQ(bar->geometry().top(), 540);

    // Made on the page, yet shown by the host of the window around it.
    new SnackBarAlert(page, QStringLiteral("Something failed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 539);
    EXPECT_FALSE(host->geometry().intersects(bar->geometry()));
    // The page above yields the room: none of its controls lies under the snack bar.
    EXPECT_EQ(page->geometry().bottom(), host->geometry().top() - 1);

    window.resize(320, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 439);

    // A hidden bar gives its room back, so the host goes down to the foot, 499, and up again to
    // 439 when the bar returns.
    bar->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 499);
    bar->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 439);
    EXPECT_EQ(page->geometry().bottom(), host->geometry().top() - 1);

    // Gone, the page has its whole height again.
    current()->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->geometry().bottom(), bar->geometry().top() - 1);
}

TEST_F(SnackBars, ABarShownOverAPageLeavesWithThePage)
{
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QWidget;
    layout->addWidget(page);
    new SnackBarInfo(page, QStringLiteral("Authentication in progress"));
    ASSERT_NE(current(), nullptr);
    delete page; // the navigator replaced the page
    // Checked without running events: the bar has to be gone as soon as its page is deleted.
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(host->isVisible());

    new SnackBarAlert(&window, QStringLiteral("Settings could not be saved")); // over the window: stays
    EXPECT_NE(current(), nullptr);
}

TEST_F(SnackBars, ALinkThatCannotBeOpenedReplacesTheBarWithItsAlert)
{
    test::RecordingUrlLauncher launcher;
    launcher.accept = false;
    new SnackBarAlert(
        &window, QStringLiteral("Update available. "), false,
        SnackBarLink{QStringLiteral("https://example.com/download/"), QStringLiteral("Download"), launcher});
    Q_EMIT current()->findChild<QLabel *>(QStringLiteral("snackText"))->linkActivated(QStringLiteral("x"));
    // Carries out pending deleteLater() calls, so the checks see what is left once a replaced bar
    // is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->text(), QStringLiteral("Could not launch https://example.com/download/"));
}

TEST(SnackBarHost, AWindowWithoutAHostShowsNothing)
{
    QWidget window;
    window.show();
    // With no host to show it, the bar schedules its own deletion; the guarded pointer turns null
    // once the deferred deletes are run.
    QPointer<SnackBar> bar = new SnackBarInfo(&window, QStringLiteral("Saved"));
    EXPECT_EQ(SnackBarHost::of(&window), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());
}

TEST_F(SnackBars, ALongWordWrapsInsteadOfBeingCut)
{
    window.resize(320, 568);
    const QString word(200, QLatin1Char('w'));
    new SnackBarAlert(&window, QStringLiteral("Exception: ") + word);
    QCoreApplication::processEvents();
    auto *label = current()->findChild<QLabel *>(QStringLiteral("snackText"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->sizeHint().width(), 320);
    // The minimum hint matters as well: a layout does not go below it, so one unbroken word would
    // push the window wider than 320.
    EXPECT_LE(label->minimumSizeHint().width(), 320);
    EXPECT_LE(current()->geometry().right(), 319);
    // Every character is still there, and the text takes several lines.
    EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)), QStringLiteral("Exception: ") + word);
    EXPECT_GT(label->height(), 3 * label->fontMetrics().lineSpacing());
}

// A 20 MB error text from a server is cut before layout: shaping all of it took the event loop
// minutes, and the program lost its registration meanwhile.
TEST_F(SnackBars, AHugeTextIsCutBeforeLayout)
{
    // 20 * 1,048,576 characters, used for the message and, in the second round, for the link's
    // text too.
    const QString huge(20 << 20, QLatin1Char('e'));
    test::RecordingUrlLauncher launcher;
    for (const bool withLink : {false, true}) {
        SCOPED_TRACE(withLink);
        if (withLink)
            new SnackBarAlert(&window, huge, true, SnackBarLink{QStringLiteral("https://e.com/"), huge, launcher});
        else
            new SnackBarAlert(&window, huge);
        QCoreApplication::processEvents();
        auto *label = current()->findChild<QLabel *>(QStringLiteral("snackText"));
        ASSERT_NE(label, nullptr);
        const QString shown = QString(label->text()).remove(QChar(0x200B));
        // The label holds up to two shortened texts, message and link, plus the link's markup;
        // three times the limit leaves room for that.
        EXPECT_LT(shown.size(), 3 * kMaxShownTextLength);
        EXPECT_TRUE(shown.contains(QString(kMaxShownTextLength, QLatin1Char('e')) + QChar(0x2026)));
        EXPECT_LE(current()->geometry().right(), window.width() - 1);
    }
}

TEST(WrappingText, LongTextsAreCutWithAnEllipsis)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QChar ellipsis(0x2026);
    // The limit counts UTF-16 units and the ellipsis comes on top: Support cut at 5 gives 6 units.
    // A cut at 3 in ab plus an emoji would fall inside the pair, so the result keeps only ab.
    const struct {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {QStringLiteral("Sales"), 5, QStringLiteral("Sales")},
        {QStringLiteral("Support"), 5, QStringLiteral("Suppo") + ellipsis},
        {QStringLiteral("ab") + emoji, 3, QStringLiteral("ab") + ellipsis}, // not half a character
        {QString(), 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortenedText(c.text, c.limit), c.expected) << c.text.toStdString();
    // One unit over the default limit: the last x goes and the ellipsis takes its place, so the
    // size stays the same.
    EXPECT_EQ(shortenedText(QString(kMaxShownTextLength + 1, QLatin1Char('x'))).size(), kMaxShownTextLength + 1);
    // Tooltips: markup as it stands, cut like a label.
    EXPECT_EQ(plainToolTip(QStringLiteral("Sales")), QStringLiteral("Sales"));
    const QString tip = plainToolTip(QStringLiteral("<img src=\"file:///etc/hostname\">") + QString(1 << 20, 'x'));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=&quot;file:///etc/hostname&quot;&gt;")));
    // Escaping lengthens the text, as a less-than sign grows to four characters, so the bound is
    // twice the limit and not the limit itself.
    EXPECT_LT(tip.size(), 2 * kMaxShownTextLength);
}

TEST(WrappingText, OnlyWordsTooLongForALineGetBreaks)
{
    const QChar zw(0x200B);
    struct Case {
        QString text;
        QString expected;
    };
    const QString longWord = QStringLiteral("https://example.com/a/b");
    QString broken;
    // The word has 23 characters and gets a break between each two neighbours: 22 breaks, none at
    // either end.
    for (qsizetype i = 0; i < longWord.size(); ++i)
        broken += (i ? QString(zw) : QString()) + longWord.at(i);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    // Splitting 21 letters at an empty separator also gives an empty piece at either end; mid(1,
    // 21) drops both, and the join puts 20 breaks between the letters.
    const std::vector<Case> cases{
        {QStringLiteral("Incorrect login or password"), QStringLiteral("Incorrect login or password")},
        {QStringLiteral("Exception: ") + longWord, QStringLiteral("Exception: ") + broken},
        {QString(21, QLatin1Char('a')), QString(21, QLatin1Char('a')).split(QString()).mid(1, 21).join(zw)},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(breakLongWords(c.text), c.expected) << c.text.toStdString();
    // No break inside a surrogate pair, whatever the run.
    const QString brokenEmoji = breakLongWords(emoji.repeated(11));
    // Eleven emoji are 22 units but have only 10 gaps between characters.
    EXPECT_EQ(brokenEmoji.count(zw), 10);
    for (qsizetype i = 0; i + 1 < brokenEmoji.size(); ++i) {
        if (brokenEmoji.at(i).isHighSurrogate()) {
            EXPECT_TRUE(brokenEmoji.at(i + 1).isLowSurrogate());
        }
    }
}

TEST(TopNotification, ShowsTheTranslatedTextOnItsColour)
{
    TopNotification strip(QStringLiteral("No internet connection"), QStringLiteral("cloud_off"),
                          QColor::fromRgba(0xFFCC561E));
    strip.resize(320, strip.sizeHint().height());
    EXPECT_EQ(strip.textLabel()->english(), QStringLiteral("No internet connection"));
    const QImage image = strip.grab().toImage();
    // A point near the corner has to show the plain background colour.
    EXPECT_EQ(image.pixelColor(2, 2), QColor::fromRgba(0xFFCC561E));
}

// The text takes the strip's width: one line where it fits, wrapped to the strip's width (not to a
// narrow column) where it does not, and always inside the strip.
TEST(TopNotification, TheTextFillsTheStrip)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *strip = new TopNotification(QStringLiteral("Unable to establish connection with PBX servers"),
                                      QStringLiteral("cloud_off"), QColor::fromRgba(0xFFCC561E));
    layout->addWidget(strip);
    layout->addStretch();
    window.show();
    for (const int width : {600, 400, 320}) {
        SCOPED_TRACE(width);
        window.resize(width, 300);
        QCoreApplication::processEvents();
        QLabel *text = strip->textLabel();
        const QFontMetrics metrics(text->font());
        const int lineWidth = metrics.horizontalAdvance(text->text());
        const QRect inWindow(text->mapTo(&window, QPoint(0, 0)), text->size());
        EXPECT_GE(inWindow.left(), 0);
        EXPECT_LE(inWindow.right(), width - 1);
        // 60 px are allowed for whatever else the strip holds. A line of 300 fits at 400, as 360 <
        // 400, but may wrap at 320.
        if (lineWidth + 60 < width) {
            EXPECT_GE(text->width(), lineWidth) << "one line";
            EXPECT_LT(text->height(), 2 * metrics.lineSpacing());
        } else {
            // At 320 the text must be wider than 213. The height check below makes sure that the
            // label is tall enough for its wrapped lines.
            EXPECT_GT(text->width(), width * 2 / 3) << "wrapped to the strip, not to a column";
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
    }
}
