#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

namespace merrow {

// The window's width runs from 320 to 600 logical pixels; every size and text-cutting length of
// the screens comes from these functions of that width. The design was drawn at 375: a scaling
// value is its design size divided by 375, truncated to two decimals (see multiplier()).
namespace styles {

inline constexpr int minWindowWidth = 320;
inline constexpr int maxWindowWidth = 600;

// N/375 as decimal text cut to its first four characters and read back: 16 px gives 0.04.
double multiplier(double designPixels);
double multiplier8px();
double multiplier10px();
double multiplier12px();
double multiplier14px();
double multiplier16px();
double multiplier18px();
double multiplier22px();
double multiplier24px();
double multiplier27px();
double multiplier30px();
double multiplier32px();
double multiplier36px();
double multiplier40px();
double multiplier56px();
double multiplier87px();
double multiplier315px();

// The logical size of the window that holds `context` (the widget itself when it is a window).
QSizeF displaySize(const QWidget *context);
double displayWidth(const QWidget *context);
double displayHeight(const QWidget *context);

// Sizes, from the window width W in logical pixels.
double getFontSizeExtraSmall(double w);
double getFontSizeSmall(double w);
double getFontSizeMedium(double w);
double getFontSizeLarge(double w);
double getFontSizeExtraLarge(double w);
double getFontSizeAvatar(double w);
double getFontSizeDialPad(double w);
double getSizeIconSize(double w);
double getSizeTileTitle(double w);
double getSizeTabMenu(double w);
double getSizeCallingBtn(double w);
double getSizeDialerControlBtn(double w);
double getButtonSizeDialPad(double w);
double getButtonPaddingDialPad(double w);
double getRowSizeDialPad(double w);
double getDialerWidth(double w);
double getDividerHeight(double w);
double getDialerPadding(double w);
double getCrmBtnPadding(double w);

// Text-cutting lengths in whole characters.
int getEllipsisLength(double w);
int getEllipsisLinkLength(double w);
int getEllipsisContactLength(double w);
int getEllipsisCallStatusLength(double w);
int getEllipsisLengthName(double w);
int getEllipsisLengthFile(double w);

bool isShowAvatarInMessage(double w);
// The last character of `text` (empty for an empty text): picks one of the ten avatars.
QString getUserIconNumber(const QString &text);
// The card colour of a visitor-analytics row by its label.
QColor getTessarinColor(const QString &label);

// The application's style sheet: thin scroll bars without arrow buttons (a rounded handle that
// darkens under the pointer, on a transparent track) and flat icon buttons.
QString applicationStyleSheet();

// The same functions read from the window of a widget.
#define MERROW_STYLE_CONTEXT(name)                                                                                     \
    inline auto name(const QWidget *context)                                                                           \
    {                                                                                                                  \
        return name(displayWidth(context));                                                                            \
    }
MERROW_STYLE_CONTEXT(getFontSizeExtraSmall)
MERROW_STYLE_CONTEXT(getFontSizeSmall)
MERROW_STYLE_CONTEXT(getFontSizeMedium)
MERROW_STYLE_CONTEXT(getFontSizeLarge)
MERROW_STYLE_CONTEXT(getFontSizeExtraLarge)
MERROW_STYLE_CONTEXT(getFontSizeAvatar)
MERROW_STYLE_CONTEXT(getFontSizeDialPad)
MERROW_STYLE_CONTEXT(getSizeIconSize)
MERROW_STYLE_CONTEXT(getSizeTileTitle)
MERROW_STYLE_CONTEXT(getSizeTabMenu)
MERROW_STYLE_CONTEXT(getSizeCallingBtn)
MERROW_STYLE_CONTEXT(getSizeDialerControlBtn)
MERROW_STYLE_CONTEXT(getButtonSizeDialPad)
MERROW_STYLE_CONTEXT(getButtonPaddingDialPad)
MERROW_STYLE_CONTEXT(getRowSizeDialPad)
MERROW_STYLE_CONTEXT(getDialerWidth)
MERROW_STYLE_CONTEXT(getDividerHeight)
MERROW_STYLE_CONTEXT(getDialerPadding)
MERROW_STYLE_CONTEXT(getCrmBtnPadding)
MERROW_STYLE_CONTEXT(getEllipsisLength)
MERROW_STYLE_CONTEXT(getEllipsisLinkLength)
MERROW_STYLE_CONTEXT(getEllipsisContactLength)
MERROW_STYLE_CONTEXT(getEllipsisCallStatusLength)
MERROW_STYLE_CONTEXT(getEllipsisLengthName)
MERROW_STYLE_CONTEXT(getEllipsisLengthFile)
MERROW_STYLE_CONTEXT(isShowAvatarInMessage)
#undef MERROW_STYLE_CONTEXT

// A text style: font and colour. apply() sets both on a widget (font and palette text colours).
struct TextStyle {
    QFont font;
    QColor color;
    void apply(QWidget *widget) const;
};

// A font of the bundled families at a fractional pixel size, weight (100..900) and letter spacing.
QFont appFont(const QString &family, double pixelSize, int weight = 400, double letterSpacing = 0);
QFont openSans(double pixelSize, int weight = 400, double letterSpacing = 0.1);
QFont roboto(double pixelSize, int weight = 400, double letterSpacing = 0);

TextStyle getTextStyleForSettingsTitle(double w);
TextStyle getTextStyleForSettingsSubTitle(double w);
TextStyle getTextStyleForSettingsBtn(double w);
inline TextStyle getTextStyleForSettingsTitle(const QWidget *c)
{
    return getTextStyleForSettingsTitle(displayWidth(c));
}
inline TextStyle getTextStyleForSettingsSubTitle(const QWidget *c)
{
    return getTextStyleForSettingsSubTitle(displayWidth(c));
}
inline TextStyle getTextStyleForSettingsBtn(const QWidget *c)
{
    return getTextStyleForSettingsBtn(displayWidth(c));
}

} // namespace styles

// The colours the kit paints with.
namespace palette {
inline const QColor green = QColor::fromRgba(0xFF4BAE50);
inline const QColor lightGreen = QColor::fromRgba(0xFFC1E4C2);
inline const QColor dark = QColor::fromRgba(0xFF1D221D);
inline const QColor grey = QColor::fromRgba(0xFF979797);
inline const QColor orange = QColor::fromRgba(0xFFF2994A);
inline const QColor red = QColor::fromRgba(0xFFB3261E);
inline const QColor darkRed = QColor::fromRgba(0xFF78261E);
inline const QColor text85 = QColor::fromRgba(0xD8000000); // black at 85 %
inline const QColor text75 = QColor::fromRgba(0xBF000000); // black at 75 %
inline const QColor text60 = QColor::fromRgba(0x99000000); // black at 60 %
} // namespace palette

// Calls `apply(width)` with the width of `view`'s window now, when `view` is shown and whenever that
// window's width changes, for as long as `view` lives, so sizes taken from `styles` follow the
// window. The window is looked up again when the view is shown or re-parented.
void followWindowWidth(QWidget *view, std::function<void(double width)> apply);

} // namespace merrow
