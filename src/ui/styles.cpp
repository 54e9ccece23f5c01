#include "ui/styles.h"

#include "ui/ui_action.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace merrow::styles {

double multiplier(double designPixels)
{
    const double ratio = designPixels / 375.0;
    return QString::number(ratio, 'f', 12).left(4).toDouble();
}

namespace {
double cached(double designPixels)
{
    // Each multiplier is a constant: computed once per design size.
    static std::map<double, double> values;
    auto it = values.find(designPixels);
    if (it == values.end())
        it = values.emplace(designPixels, multiplier(designPixels)).first;
    return it->second;
}
int whole(double value)
{
    return static_cast<int>(std::trunc(value));
}
} // namespace

double multiplier8px()
{
    return cached(8);
}
double multiplier10px()
{
    return cached(10);
}
double multiplier12px()
{
    return cached(12);
}
double multiplier14px()
{
    return cached(14);
}
double multiplier16px()
{
    return cached(16);
}
double multiplier18px()
{
    return cached(18);
}
double multiplier22px()
{
    return cached(22);
}
double multiplier24px()
{
    return cached(24);
}
double multiplier27px()
{
    return cached(27);
}
double multiplier30px()
{
    return cached(30);
}
double multiplier32px()
{
    return cached(32);
}
double multiplier36px()
{
    return cached(36);
}
double multiplier40px()
{
    return cached(40);
}
double multiplier56px()
{
    return cached(56);
}
// The dial-pad key keeps the ratio it was drawn with (0.208), not 87/375.
double multiplier87px()
{
    static const double value = QString::number(0.208, 'f', 12).left(4).toDouble();
    return value;
}
double multiplier315px()
{
    return cached(315);
}

QSizeF displaySize(const QWidget *context)
{
    if (!context)
        return QSizeF(maxWindowWidth, 0);
    const QWidget *window = context->window();
    return QSizeF(window->width(), window->height());
}
double displayWidth(const QWidget *context)
{
    return displaySize(context).width();
}
double displayHeight(const QWidget *context)
{
    return displaySize(context).height();
}

double getFontSizeExtraSmall(double w)
{
    return w < 500 ? w * multiplier10px() : 10;
}
double getFontSizeSmall(double w)
{
    return w < 400 ? w * multiplier12px() : 12;
}
double getFontSizeMedium(double w)
{
    if (w <= 400)
        return 12;
    return w < 470 ? w * multiplier14px() : 14;
}
double getFontSizeLarge(double w)
{
    return w < 400 ? w * multiplier16px() : 16;
}
double getFontSizeExtraLarge(double w)
{
    return w < 450 ? w * multiplier18px() : 18;
}
double getFontSizeAvatar(double w)
{
    return w < 400 ? w * multiplier36px() : 36;
}
double getFontSizeDialPad(double w)
{
    return w < 400 ? w * multiplier32px() : 32;
}
double getSizeIconSize(double w)
{
    return w < 400 ? w * multiplier22px() : 22;
}
double getSizeTileTitle(double w)
{
    return w < 400 ? w * multiplier56px() : 56;
}
double getSizeTabMenu(double w)
{
    return w <= 340 ? w * multiplier30px() : 30;
}
double getSizeCallingBtn(double w)
{
    return w < 400 ? 40 : w * multiplier40px();
}
double getSizeDialerControlBtn(double w)
{
    return w <= 440 ? w * multiplier30px() : 35;
}
double getButtonSizeDialPad(double w)
{
    if (w < 324)
        return 66;
    return w < 440 ? w * multiplier87px() : 88;
}
double getButtonPaddingDialPad(double w)
{
    if (w < 324)
        return 5;
    return w < 410 ? w * multiplier8px() : 8;
}
double getRowSizeDialPad(double w)
{
    if (w < 324)
        return 224;
    return w < 375 ? w * multiplier315px() : 315;
}
double getDialerWidth(double w)
{
    return w < 390 ? w : w * 0.8;
}
double getDividerHeight(double w)
{
    return w <= 375 ? 8 : 16;
}
double getDialerPadding(double w)
{
    return w * multiplier12px();
}
double getCrmBtnPadding(double w)
{
    return w * multiplier24px();
}

int getEllipsisLength(double w)
{
    return whole(w * multiplier22px());
}
int getEllipsisLinkLength(double w)
{
    return whole(w * multiplier30px());
}
int getEllipsisContactLength(double w)
{
    return w < 400 ? whole(w * multiplier30px()) : 40;
}
int getEllipsisCallStatusLength(double w)
{
    return w < 400 ? whole(w * multiplier12px()) : 40;
}
int getEllipsisLengthName(double w)
{
    if (w <= 375)
        return whole(w * multiplier22px());
    return w < 500 ? whole(w * multiplier27px()) : whole(w * multiplier30px());
}
int getEllipsisLengthFile(double w)
{
    return w < 550 ? whole(w * multiplier12px()) : whole(w * multiplier24px());
}

bool isShowAvatarInMessage(double w)
{
    return w > 420;
}

QString getUserIconNumber(const QString &text)
{
    return text.isEmpty() ? QString() : text.right(1);
}

QColor getTessarinColor(const QString &label)
{
    if (label == QLatin1String("Visits"))
        return QColor::fromRgba(0xFFCBEFFF);
    if (label == QLatin1String("Term"))
        return QColor::fromRgba(0xFFECDDFF);
    if (label == QLatin1String("Referrer"))
        return QColor::fromRgba(0xFFFFE5A0);
    if (label == QLatin1String("Campaign"))
        return QColor::fromRgba(0xFFCBDAFF);
    if (label == QLatin1String("Source"))
        return QColor::fromRgba(0xFFFFCBF0);
    return QColor::fromRgba(0xFFBCED95);
}

void TextStyle::apply(QWidget *widget) const
{
    widget->setFont(font);
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QFont appFont(const QString &family, double pixelSize, int weight, double letterSpacing)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // Sizes are logical pixels; QFont takes fractional sizes only in points.
    double dpi = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    font.setPointSizeF(std::max(1.0, pixelSize) * 72.0 / dpi);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont openSans(double pixelSize, int weight, double letterSpacing)
{
    return appFont(QStringLiteral("Open Sans"), pixelSize, weight, letterSpacing);
}

QFont roboto(double pixelSize, int weight, double letterSpacing)
{
    return appFont(QStringLiteral("Roboto"), pixelSize, weight, letterSpacing);
}

QString applicationStyleSheet()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; border: none; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px; border: none; }"
        "QScrollBar::handle { background: rgba(0, 0, 0, 64); border-radius: 3px; margin: 1px; }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(0, 0, 0, 115); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
        // Icon buttons (back arrows, menus) are flat: a soft round shade under the pointer or focus.
        "QToolButton { border: none; background: transparent; border-radius: 18px; padding: 6px; }"
        "QToolButton:hover, QToolButton:focus { background: rgba(0, 0, 0, 20); }"
        "QToolButton:pressed { background: rgba(0, 0, 0, 41); }"
        // Check boxes: a square outline that fills green with a white tick.
        "QCheckBox { spacing: 8px; }"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid rgba(0, 0, 0, 138); border-radius: 2px;"
        " background: white; }"
        "QCheckBox::indicator:hover, QCheckBox::indicator:focus { border-color: #4BAE50; }"
        "QCheckBox::indicator:checked { border-color: #4BAE50; background: #4BAE50;"
        " image: url(:/assets/images/icons/check_white.svg); }"
        "QCheckBox::indicator:disabled { border-color: rgba(0, 0, 0, 66); }"
        "QCheckBox::indicator:checked:disabled { background: rgba(0, 0, 0, 66); }"
        // Drop-down lists: the chosen entry and an arrow, no frame or underline.
        "QComboBox { border: none; border-radius: 4px; background: transparent; padding: 4px 4px 4px 0; }"
        "QComboBox:hover, QComboBox:focus { background: rgba(0, 0, 0, 13); }"
        "QComboBox:disabled { color: rgba(0, 0, 0, 97); }"
        "QComboBox::drop-down { border: none; width: 24px; }"
        "QComboBox::down-arrow { image: url(:/assets/images/icons/expand_more.svg); width: 20px; height: 20px; }"
        "QComboBox QAbstractItemView { background: white; border: 1px solid rgba(0, 0, 0, 31); outline: 0;"
        " selection-background-color: rgba(75, 174, 80, 41); selection-color: black; }");
}

TextStyle getTextStyleForSettingsTitle(double w)
{
    return {openSans(getFontSizeLarge(w), 600), palette::text85};
}
TextStyle getTextStyleForSettingsSubTitle(double w)
{
    return {openSans(getFontSizeMedium(w), 400), palette::text85};
}
TextStyle getTextStyleForSettingsBtn(double w)
{
    return {openSans(getFontSizeMedium(w), 400), Qt::white};
}

} // namespace merrow::styles

namespace merrow {

namespace {

class WidthFollower : public QObject {
public:
    WidthFollower(QWidget *view, std::function<void(double)> apply)
        : QObject(view), m_view(view), m_apply(std::move(apply))
    {
        view->installEventFilter(this);
        attach();
        run();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            attach();
            if (event->type() == QEvent::Show)
                run(); // it may have been built before it was put into this window
        }
        if (watched == m_window && event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            if (resize->size().width() != resize->oldSize().width())
                run();
        }
        return false;
    }

private:
    void attach()
    {
        QWidget *window = m_view->window();
        if (window == m_window)
            return;
        if (m_window && m_window != m_view)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window && m_window != m_view)
            m_window->installEventFilter(this);
    }

    void run() { invokeAction("followWindowWidth", m_apply, styles::displayWidth(m_view)); }

    QWidget *m_view;
    QPointer<QWidget> m_window;
    std::function<void(double)> m_apply;
};

} // namespace

void followWindowWidth(QWidget *view, std::function<void(double width)> apply)
{
    new WidthFollower(view, std::move(apply));
}

} // namespace merrow
