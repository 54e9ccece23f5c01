/*
 * Pins the sizes, text lengths, colours and fonts that the style functions return, mostly by
 * calling them with a plain window width. The widths sit on or near the points where a size stops
 * scaling and becomes fixed, or switches to another rule. The last test uses real windows and
 * checks that a view is told about its window's width through resizing, reparenting and deletion.
 */
#include "ui/styles.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::styles;

// Because further decimals are dropped, different names can share a value: 8px and 10px both give
// 0.02, and 30px and 32px both give 0.08. Rounding to nearest would change sizes throughout the
// table below.
TEST(Styles, MultipliersAreTruncatedToTwoDecimals)
{
    EXPECT_DOUBLE_EQ(multiplier8px(), 0.02);
    EXPECT_DOUBLE_EQ(multiplier10px(), 0.02);
    EXPECT_DOUBLE_EQ(multiplier14px(), 0.03);
    EXPECT_DOUBLE_EQ(multiplier18px(), 0.04);
    EXPECT_DOUBLE_EQ(multiplier22px(), 0.05);
    EXPECT_DOUBLE_EQ(multiplier27px(), 0.07);
    EXPECT_DOUBLE_EQ(multiplier30px(), 0.08);
    EXPECT_DOUBLE_EQ(multiplier32px(), 0.08);
    EXPECT_DOUBLE_EQ(multiplier36px(), 0.09);
    EXPECT_DOUBLE_EQ(multiplier40px(), 0.1);
    EXPECT_DOUBLE_EQ(multiplier56px(), 0.14);
    EXPECT_DOUBLE_EQ(multiplier87px(), 0.2);
    EXPECT_DOUBLE_EQ(multiplier315px(), 0.84);
}

// Rows fill these fields by position, so the field order must match the table's columns. Two
// swapped doubles would still compile and only show up as wrong expectations.
struct SizeRow {
    double width;
    double small, medium, large, extraLarge, extraSmall;
    double dialPadButton, dialPadPadding, dialPadRow, dialerWidth, callingBtn, tabMenu, divider, controlBtn;
    int ellipsis, ellipsisName, ellipsisFile, ellipsisContact, ellipsisCallStatus;
    bool avatarInMessage;
};

TEST(Styles, SizesFollowTheWindowWidthWithTheirThresholds)
{
    // Small text shows the usual pattern: 0.03 of the width, so 320 gives 9.6 and 375 gives 11.25,
    // then a fixed 12 from 400 on. The rows 469 and 470 straddle a threshold: medium is 0.03 x 469
    // = 14.07 on one side and 14 on the other. Some columns jump, such as the dialer, which takes
    // the full 375 at 375 but 0.8 x 400 = 320 at 400. Text lengths are cut to whole numbers: 375 /
    // 20 = 18.75 gives 18.
    const SizeRow rows[] = {
        // W    small  medium  large  xlarge xsmall  dpBtn  dpPad  dpRow   dialer  callBtn tab   div  ctrl
        {320, 9.6, 12, 12.8, 12.8, 6.4, 66, 5, 224, 320, 40, 25.6, 8, 25.6, 16, 16, 9, 25, 9, false},
        {324, 9.72, 12, 12.96, 12.96, 6.48, 64.8, 6.48, 272.16, 324, 40, 25.92, 8, 25.92, 16, 16, 9, 25, 9, false},
        {375, 11.25, 12, 15, 15, 7.5, 75, 7.5, 315, 375, 40, 30, 8, 30, 18, 18, 11, 30, 11, false},
        {400, 12, 12, 16, 16, 8, 80, 8, 315, 320, 40, 30, 16, 32, 20, 28, 12, 40, 40, false},
        {469, 12, 14.07, 16, 18, 9.38, 88, 8, 315, 375.2, 46.9, 30, 16, 35, 23, 32, 14, 40, 40, true},
        {470, 12, 14, 16, 18, 9.4, 88, 8, 315, 376, 47, 30, 16, 35, 23, 32, 14, 40, 40, true},
        {550, 12, 14, 16, 18, 10, 88, 8, 315, 440, 55, 30, 16, 35, 27, 44, 33, 40, 40, true},
        {600, 12, 14, 16, 18, 10, 88, 8, 315, 480, 60, 30, 16, 35, 30, 48, 36, 40, 40, true},
    };
    for (const SizeRow &r : rows) {
        // Adds the width to each failure message, since the checks below print only the values
        // they compare.
        SCOPED_TRACE(r.width);
        const double w = r.width;
        // Products such as 0.03 x 320 are not exact in binary floating point, hence the small
        // tolerance here and in the checks that follow.
        EXPECT_NEAR(getFontSizeSmall(w), r.small, 1e-9);
        EXPECT_NEAR(getFontSizeMedium(w), r.medium, 1e-9);
        EXPECT_NEAR(getFontSizeLarge(w), r.large, 1e-9);
        EXPECT_NEAR(getFontSizeExtraLarge(w), r.extraLarge, 1e-9);
        EXPECT_NEAR(getFontSizeExtraSmall(w), r.extraSmall, 1e-9);
        EXPECT_NEAR(getButtonSizeDialPad(w), r.dialPadButton, 1e-9);
        EXPECT_NEAR(getButtonPaddingDialPad(w), r.dialPadPadding, 1e-9);
        EXPECT_NEAR(getRowSizeDialPad(w), r.dialPadRow, 1e-9);
        EXPECT_NEAR(getDialerWidth(w), r.dialerWidth, 1e-9);
        EXPECT_NEAR(getSizeCallingBtn(w), r.callingBtn, 1e-9);
        EXPECT_NEAR(getSizeTabMenu(w), r.tabMenu, 1e-9);
        EXPECT_NEAR(getDividerHeight(w), r.divider, 1e-9);
        EXPECT_NEAR(getSizeDialerControlBtn(w), r.controlBtn, 1e-9);
        EXPECT_EQ(getEllipsisLength(w), r.ellipsis);
        EXPECT_EQ(getEllipsisLengthName(w), r.ellipsisName);
        EXPECT_EQ(getEllipsisLengthFile(w), r.ellipsisFile);
        EXPECT_EQ(getEllipsisContactLength(w), r.ellipsisContact);
        EXPECT_EQ(getEllipsisCallStatusLength(w), r.ellipsisCallStatus);
        EXPECT_EQ(isShowAvatarInMessage(w), r.avatarInMessage);
    }
}

TEST(Styles, OtherSizesAtTheirThresholds)
{
    // One pixel below the threshold the size still scales, 0.09 x 399 = 35.91, and at 400 it is
    // exactly 36.
    EXPECT_NEAR(getFontSizeAvatar(399), 35.91, 1e-9);
    EXPECT_EQ(getFontSizeAvatar(400), 36);
    EXPECT_NEAR(getFontSizeDialPad(320), 25.6, 1e-9);
    EXPECT_EQ(getFontSizeDialPad(400), 32);
    EXPECT_NEAR(getSizeIconSize(320), 16, 1e-9);
    EXPECT_EQ(getSizeIconSize(400), 22);
    EXPECT_NEAR(getSizeTileTitle(320), 44.8, 1e-9);
    EXPECT_EQ(getSizeTileTitle(400), 56);
    EXPECT_NEAR(getSizeTabMenu(340), 27.2, 1e-9);
    EXPECT_NEAR(getSizeDialerControlBtn(440), 35.2, 1e-9);
    EXPECT_NEAR(getButtonPaddingDialPad(409), 8.18, 1e-9);
    EXPECT_NEAR(getDialerPadding(400), 12, 1e-9);
    EXPECT_NEAR(getCrmBtnPadding(400), 24, 1e-9);
    EXPECT_EQ(getEllipsisLinkLength(320), 25);
    // The pair fixes the edge: 420 itself still hides the avatar, and 421 is the first whole width
    // that shows it.
    EXPECT_FALSE(isShowAvatarInMessage(420));
    EXPECT_TRUE(isShowAvatarInMessage(421));
}

TEST(Styles, UserIconNumberAndAnalyticsColours)
{
    // The result is the last character of the number, and an empty number gives an empty string.
    EXPECT_EQ(getUserIconNumber(QStringLiteral("+380441234567")), QStringLiteral("7"));
    EXPECT_EQ(getUserIconNumber(QString()), QString());
    EXPECT_EQ(getTessarinColor(QStringLiteral("Visits")), QColor::fromRgba(0xFFCBEFFF));
    EXPECT_EQ(getTessarinColor(QStringLiteral("Term")), QColor::fromRgba(0xFFECDDFF));
    EXPECT_EQ(getTessarinColor(QStringLiteral("Referrer")), QColor::fromRgba(0xFFFFE5A0));
    EXPECT_EQ(getTessarinColor(QStringLiteral("Campaign")), QColor::fromRgba(0xFFCBDAFF));
    EXPECT_EQ(getTessarinColor(QStringLiteral("Source")), QColor::fromRgba(0xFFFFCBF0));
    // Labels match by exact case, so lower-case "visits" misses the entry for "Visits" and gets
    // the fallback colour.
    EXPECT_EQ(getTessarinColor(QStringLiteral("visits")), QColor::fromRgba(0xFFBCED95));
}

TEST(Styles, TextStylesUseOpenSansWithTheirWeights)
{
    const TextStyle title = getTextStyleForSettingsTitle(320);
    EXPECT_EQ(title.font.family(), QStringLiteral("Open Sans"));
    EXPECT_EQ(title.font.weight(), QFont::DemiBold);
    // fromRgba() reads the value as alpha, red, green, blue, so 0xD8 is the alpha: black at 216 /
    // 255, about 85 % opaque.
    EXPECT_EQ(title.color, QColor::fromRgba(0xD8000000));
    EXPECT_EQ(getTextStyleForSettingsBtn(600).color, QColor(Qt::white));
    // Qt keeps letter spacing in 1/64 px.
    EXPECT_NEAR(getTextStyleForSettingsSubTitle(600).font.letterSpacing(), 0.1, 1.0 / 64);
}

TEST(Styles, ViewsFollowTheirWindowWidth)
{
    QWidget window;
    window.resize(400, 600);
    auto *child = new QWidget(&window);
    std::vector<double> seen;
    // How often the callback runs is left open; the checks look at the last width seen and at
    // whether the count changes.
    followWindowWidth(child, [&](double w) { seen.push_back(w); });
    window.show();
    window.resize(320, 600);
    QCoreApplication::processEvents();
    // Reading back() of an empty vector is undefined, so the test must stop here if nothing was
    // reported.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 320);
    // This overload takes a widget and uses its window's width, not the widget's own: 0.03 x 320 =
    // 9.6.
    EXPECT_DOUBLE_EQ(getFontSizeSmall(child), 9.6);
    const size_t calls = seen.size();
    window.resize(320, 700); // height only: nothing to follow
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), calls);

    // Built outside, then put into another window: it follows that window from then on.
    QWidget other;
    other.resize(500, 600);
    other.show();
    child->setParent(&other);
    // setParent() hides a widget, so it has to be shown again. The check below runs without
    // processEvents(), so the new width must have been reported by then.
    child->show();
    EXPECT_EQ(seen.back(), 500);
    other.resize(600, 600);
    // The old window is resized last on purpose. If the view still listened to it, the last width
    // seen would be 330 and not 600.
    window.resize(330, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.back(), 600);
    delete child; // the window outlives the view: nothing is called any more
    other.resize(450, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.back(), 600);
}
