/*
 * Builds the page widgets directly, drives them with synthetic clicks, keys and show or hide
 * calls, and reads the outcome from accessors, signal counts or grabbed pixels. Many children are
 * looked up by object name, so names such as "card", "text" and "reloadButton" are part of what is
 * pinned here. The bottom sheet tests share a fixture that owns a window and a page, opens sheets
 * over that page and counts their closed() signals.
 */
#include "ui/buttons/hyperlink_button.h"
#include "ui/indicators/loading_view.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "ui/widgets/page_frames.h"
#include "ui/widgets/privacy_policy.h"
#include "ui/widgets/tr_label.h"
#include "ui/widgets/two_columns.h"

#include "support/fake_system.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace merrow;

TEST(SimplePage, BackArrowOnlyWithAHandler)
{
    SimplePage without(new QLabel(QStringLiteral("body")), QStringLiteral("Settings"));
    EXPECT_EQ(without.backButton(), nullptr);
    // Searching by object name also catches a button that was created as a child but is not
    // returned by backButton().
    EXPECT_EQ(without.findChild<QToolButton *>(QStringLiteral("backButton")), nullptr);

    int backs = 0;
    SimplePage with(new QLabel(QStringLiteral("body")), QStringLiteral("Settings"), [&] { ++backs; });
    with.resize(400, 600);
    with.show();
    // This has to be an ASSERT, because the click below needs a real widget.
    ASSERT_NE(with.backButton(), nullptr);
    QTest::mouseClick(with.backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(with.titleLabel()->english(), QStringLiteral("Settings"));
}

TEST(ErrorPage, ReloadButtonCallsReload)
{
    int reloads = 0;
    ErrorPage page([&] { ++reloads; });
    page.resize(400, 600);
    page.show();
    auto *button = page.findChild<QWidget *>(QStringLiteral("reloadButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(reloads, 1);
}

TEST(PlaceholderViews, ShowTheirTexts)
{
    NoDataView noData(QStringLiteral("<b>No tessarin info</b>"));
    auto *label = noData.findChild<QLabel *>(QStringLiteral("text"));
    ASSERT_NE(label, nullptr);
    // QLabel's default AutoText format would take the <b> tags for rich text. With PlainText the
    // reader sees the tags as typed, so data cannot style the label.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EmptyPage empty(QStringLiteral("No calls yet"));
    EXPECT_EQ(empty.textLabel()->english(), QStringLiteral("No calls yet"));
    ComingSoon soon;
    EXPECT_EQ(soon.findChild<TrLabel *>(QStringLiteral("text"))->english(), QStringLiteral("coming_soon"));
    EXPECT_EQ(DummyIcon().size(), QSize(20, 20));
}

TEST(LoadingView, SpinsOnlyWhileVisible)
{
    LoadingView view;
    auto *spinner = view.findChild<CircularProgressIndicator *>();
    ASSERT_NE(spinner, nullptr);
    // Only the parent view is shown and hidden in this test. The spinner's state has to follow
    // from that, starting idle before the first show().
    EXPECT_FALSE(spinner->isSpinning());
    view.show();
    EXPECT_TRUE(spinner->isSpinning());
    view.hide();
    EXPECT_FALSE(spinner->isSpinning());
}

TEST(TwoColumns, CardsInOrderAndAnEmptyRightColumn)
{
    // The second list is empty, yet rightColumn() must still return a widget that can be searched.
    TwoColumns columns(
        {{QStringLiteral("Visits"), QStringLiteral("3")}, {QStringLiteral("Unknown"), QStringLiteral("x")}}, {});
    columns.resize(400, 300);
    columns.show();
    const auto leftCards = columns.leftColumn()->findChildren<QWidget *>(QStringLiteral("card"));
    ASSERT_EQ(leftCards.size(), 2);
    EXPECT_EQ(leftCards[0]->property("label").toString(), QStringLiteral("Visits"));
    EXPECT_TRUE(columns.rightColumn()->findChildren<QWidget *>(QStringLiteral("card")).isEmpty());
    const QImage image = leftCards[1]->grab().toImage();
    // "Unknown" has no colour of its own and gets 0xFFBCED95, the same colour getTessarinColor()
    // gives an unmatched label in styles_test.cpp. The sample is taken at mid-width, 2 px below
    // the top edge, away from the corners.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2), QColor::fromRgba(0xFFBCED95));
    EXPECT_EQ(leftCards[1]->findChild<QLabel *>(QStringLiteral("value"))->textFormat(), Qt::PlainText);
}

TEST(PrivacyPolicy, LinksToThePolicyPageAndTheMailAddress)
{
    // Declared before the policy widget, so it is destroyed after the widget that was given it.
    test::RecordingUrlLauncher launcher;
    PrivacyPolicy policy(QStringLiteral("https://example.com/"), QStringLiteral("privacy@example.com"), launcher);
    // The base address already ends in a slash, and the result must have exactly one slash before
    // "privacy-policy/".
    EXPECT_EQ(policy.policyLink()->url(), QStringLiteral("https://example.com/privacy-policy/"));
    EXPECT_EQ(policy.mailLink()->url(), QStringLiteral("mailto:privacy@example.com"));
    EXPECT_EQ(policy.mailLink()->text(), QStringLiteral("privacy@example.com"));
    policy.show();
    QTest::mouseClick(policy.mailLink(), Qt::LeftButton);
    // The click ends up in the launcher passed to the constructor, which records the URL, so the
    // test can read back what was asked for.
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened.front(), QUrl(QStringLiteral("mailto:privacy@example.com")));
}

namespace {

// Opens a sheet of `height` over a 400 x 700 window from `page`, and counts its closed() signals.
struct SheetFixture {
    // Must stay above `page`, whose initialiser takes its address. The window owns the page as its
    // child, and a test may also delete the page earlier, which takes it off the window's child
    // list.
    QWidget window;
    QWidget *page = new QWidget(&window);
    int closedCount = 0;

    SheetFixture()
    {
        window.resize(400, 700);
        page->setGeometry(window.rect());
        window.show();
    }

    // Returns a QPointer because the sheet can be deleted while the test still holds it; the
    // pointer then reads as null and does not dangle.
    QPointer<ModalBottomSheet> open(std::optional<int> height, bool fullHeight = false)
    {
        auto *content = new QLabel(QStringLiteral("sheet"));
        // A QLabel takes no focus by default. This gives the sheet a content widget that can hold
        // the keyboard.
        content->setFocusPolicy(Qt::StrongFocus);
        QPointer<ModalBottomSheet> sheet = ModalBottomSheet::open(page, content, {height, fullHeight});
        QObject::connect(sheet, &ModalBottomSheet::closed, [this] { ++closedCount; });
        return sheet;
    }
};

} // namespace

TEST(ModalBottomSheet, SitsAtTheBottomAndNeverTakesMoreThanTheWindowAllows)
{
    SheetFixture f;
    struct Case {
        std::optional<int> height;
        bool fullHeight;
        int expectedTop;
    };
    // The window is 700 high. A 300 sheet starts at 700 - 300 = 400. A 900 sheet is cut to 630,
    // nine tenths of the window, and starts at 70. With fullHeight the same 900 may fill the
    // window and starts at 0.
    for (const Case &c : {Case{300, false, 400}, Case{900, false, 70}, Case{900, true, 0}}) {
        QPointer<ModalBottomSheet> sheet = f.open(c.height, c.fullHeight);
        ASSERT_TRUE(sheet);
        // The sheet widget covers the whole window, and the visible panel is only a rectangle
        // inside it, so geometry() and panelRect() are checked separately.
        EXPECT_EQ(sheet->geometry(), f.window.rect());
        EXPECT_EQ(sheet->panelRect().top(), c.expectedTop) << c.height.value_or(-1);
        EXPECT_EQ(sheet->panelRect().bottom(), f.window.rect().bottom());
        // Closes this sheet before the next case opens another over the same page.
        sheet->dismiss();
    }
}

TEST(ModalBottomSheet, ClosesOnceByScrimEscapeOrItsPageGoingAway)
{
    {
        SheetFixture f;
        QPointer<ModalBottomSheet> sheet = f.open(200);
        // A 200 high panel in a 700 high window starts at y = 500, so y = 600 lands on the panel
        // and y = 100 above it.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 600)); // on the panel
        EXPECT_EQ(f.closedCount, 0);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 100)); // on the scrim
        EXPECT_EQ(f.closedCount, 1);
        // The sheet object still exists here, because its deletion is deferred. Dismissing it
        // again must not emit closed() a second time.
        sheet->dismiss();
        EXPECT_EQ(f.closedCount, 1);
        // Runs the pending deleteLater() now, since no event loop is turning in this test. Only
        // after this does the QPointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sheet);
    }
    {
        SheetFixture f;
        QPointer<ModalBottomSheet> sheet = f.open(200);
        // The key goes to the content, not to the sheet, so Escape has to work while a child
        // inside the sheet has the keyboard.
        QTest::keyClick(sheet->content(), Qt::Key_Escape);
        EXPECT_EQ(f.closedCount, 1);
    }
    {
        SheetFixture f;
        QPointer<ModalBottomSheet> sheet = f.open(200);
        delete f.page;
        EXPECT_EQ(f.closedCount, 1);
    }
}
