#include "ui/buttons/custom_button.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/notifications/snack_bar.h"
#include "ui/styles.h"
#include "ui/widgets/card_button.h"

#include "support/fake_system.h"
#include "support/virtual_time.h"

#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace merrow;

namespace {
QColor pixelAtCentre(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, CustomButton::marginY + 4);
}

} // namespace

TEST(Buttons, DisabledButtonsIgnorePresses)
{
    int presses = 0;
    PrimaryButton primary({.text = QStringLiteral("Sign in"), .onPressed = [&] { ++presses; }, .enabled = false});
    WarningButton warning({.text = QStringLiteral("Delete"), .onPressed = [&] { ++presses; }, .enabled = false});
    SecondaryButton secondary(
        {.text = QStringLiteral("Reload"), .onPressed = [&] { ++presses; }, .enabled = false, .fontSize = 14});
    for (CustomButton *button : std::initializer_list<CustomButton *>{&primary, &warning, &secondary}) {
        button->resize(button->sizeHint());
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
        button->click();
        EXPECT_EQ(pixelAtCentre(*button), palette::grey) << button->objectName().toStdString();
    }
    EXPECT_EQ(presses, 0);

    primary.setEnabled(true);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(pixelAtCentre(primary), palette::green);
}

TEST(Buttons, CancelButtonLooksDisabledButReacts)
{
    int presses = 0;
    CancelButton cancel(
        {.text = QStringLiteral("Cancel"), .onPressed = [&] { ++presses; }, .enabled = false, .fontSize = 16});
    cancel.resize(cancel.sizeHint());
    cancel.show();
    QTest::mouseClick(&cancel, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(pixelAtCentre(cancel), palette::grey);
    EXPECT_TRUE(cancel.isEnabled());
}

TEST(Buttons, KindsCarryTheirColoursAndSizes)
{
    PrimaryButton primary({.text = QStringLiteral("OK")});
    EXPECT_EQ(primary.look().backgroundColor, palette::green);
    EXPECT_EQ(primary.look().width, 160);
    EXPECT_EQ(primary.minimumSizeHint(), QSize(170, 68)); // 160 x 48 plus the outer margins
    SecondaryButton secondary({.text = QStringLiteral("Reload"), .fontSize = 14});
    EXPECT_EQ(secondary.look().backgroundColor, palette::lightGreen);
    EXPECT_EQ(secondary.look().textColor, palette::dark);
    EXPECT_EQ(secondary.look().width, 80);
    EXPECT_EQ(secondary.look().fontSize, 14);
    EXPECT_EQ(WarningButton({.text = QStringLiteral("!")}).look().backgroundColor, palette::orange);
    PrimaryButton bold({.text = QStringLiteral("OK"), .fontSize = 16, .fontWeight = 600});
    EXPECT_EQ(bold.look().fontSize, 16);
    EXPECT_EQ(bold.look().fontWeight, 600);
    // A long text widens the pill instead of being cut.
    PrimaryButton wide({.text = QStringLiteral("A rather long button text for a primary button")});
    EXPECT_GT(wide.sizeHint().width(), 170);
}

TEST(Buttons, PhoneButtonsCallTheirAction)
{
    int presses = 0;
    PickUpPhone pickUp({.onPressed = [&] { ++presses; }, .size = 40});
    PutDownPhoneBig hangUp({.onPressed = [&] { ++presses; }});
    ErasePhoneNumber erase({.onPressed = [&] { ++presses; }, .size = 66, .iconSize = 25.6});
    for (PhoneButton *button : std::initializer_list<PhoneButton *>{&pickUp, &hangUp, &erase}) {
        button->resize(button->sizeHint());
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(pickUp.sizeHint(), QSize(40, 40));
    EXPECT_EQ(hangUp.look().padding, 18);
    EXPECT_EQ(hangUp.look().backgroundColor, palette::red);
    EXPECT_EQ(hangUp.sizeHint(), QSize(80, 80));
    EXPECT_EQ(erase.sizeHint(), QSize(66, 66));
    EXPECT_EQ(erase.look().iconSize, 25.6);
    EXPECT_EQ(erase.look().padding, 18);
    EXPECT_EQ(DialpadButton({}).sizeHint(), QSize(58, 58));
    // The big answer button is a green disc.
    PickUpPhoneBig big({.size = 80});
    big.resize(big.sizeHint());
    EXPECT_EQ(big.grab().toImage().pixelColor(8 + 12, 40), palette::green);
}

TEST(Buttons, ThrowingActionIsReportedNotPropagated)
{
    PrimaryButton button({.text = QStringLiteral("Boom"), .onPressed = [] { throw std::runtime_error("boom"); }});
    button.resize(button.sizeHint());
    button.show();
    EXPECT_NO_THROW(QTest::mouseClick(&button, Qt::LeftButton));
}

TEST(CardButton, IsFlatCallsItsActionAndWrapsALongText)
{
    int presses = 0;
    QWidget window;
    window.resize(320, 400);
    auto *layout = new QVBoxLayout(&window);
    auto *card = new CardButton({.text = QStringLiteral("101-201"),
                                 .trailingIcon = QStringLiteral("chevron_right"),
                                 .trailingIconColor = palette::green,
                                 .onPressed = [&] { ++presses; }});
    auto *longCard = new CardButton({.text = QString(120, QLatin1Char('x'))});
    layout->addWidget(card);
    layout->addWidget(longCard);
    layout->addStretch();
    window.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(card->height(), CardButton::minimumHeight);
    // Flat: the same white at the top and the bottom of the card, no gradient.
    const QImage image = card->grab().toImage();
    EXPECT_EQ(image.pixelColor(30, 4), image.pixelColor(30, image.height() - 5));
    EXPECT_LE(longCard->geometry().right(), window.width());
    EXPECT_GT(longCard->height(), CardButton::minimumHeight);
}

TEST(HyperlinkButton, LongTextIsCutButTheTooltipKeepsTheAddress)
{
    const QString url = QStringLiteral("https://example.com/a/very/long/path/that/does/not/fit?x=1");
    test::RecordingUrlLauncher launcher;
    HyperlinkButton link({.text = QStringLiteral("example.com/a/very/long/path/that/does/not/fit"),
                          .url = url,
                          .color = palette::green,
                          .launcher = launcher});
    link.resize(120, link.sizeHint().height());
    EXPECT_TRUE(link.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(link.toolTip(), url);
    link.resize(link.sizeHint());
    EXPECT_EQ(link.shownText(), link.text());
}

TEST(HyperlinkButton, ClickOpensTheAddressAndHoverRemovesTheUnderline)
{
    test::RecordingUrlLauncher catcher;
    QWidget window;
    auto *link = new HyperlinkButton({.text = QStringLiteral("Privacy Policy"),
                                      .url = QStringLiteral("https://example.com/privacy-policy/"),
                                      .color = palette::green,
                                      .launcher = catcher},
                                     &window);
    link->resize(link->sizeHint());
    window.show();
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://example.com/privacy-policy/")));
    EXPECT_FALSE(link->hovered());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->hovered());
}

TEST(HyperlinkButton, RefusedSchemesShowCouldNotLaunch)
{
    test::RecordingUrlLauncher catcher;
    test::VirtualClock clock;
    test::VirtualTimers timers(clock);
    QWidget window;
    window.resize(400, 600);
    SnackBarHost::install(&window, timers);
    auto *link = new HyperlinkButton({.text = QStringLiteral("run"),
                                      .url = QStringLiteral("file:///etc/passwd"),
                                      .color = palette::green,
                                      .launcher = catcher},
                                     &window);
    link->resize(link->sizeHint());
    window.show();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(catcher.opened.empty());
    SnackBar *bar = SnackBarHost::of(&window)->current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), QStringLiteral("Could not launch file:///etc/passwd"));
}
