/*
 * Sizes and paints pill-shaped text buttons and runs a callback when one is clicked. The base
 * class does the work from a stored look; the kinds differ mainly in the colours, width and weight
 * they pass through kindParams while the base is being constructed. A click travels from Qt's
 * clicked signal to press and on to invokeAction. Painting reads the enabled, pressed and hovered
 * state afresh each time, so the event handlers only record a change and ask for a repaint. The
 * outer margin is part of the widget, so the size hints add it and painting takes it off again.
 */
#include "ui/buttons/custom_button.h"

#include "core/translations.h"
#include "ui/styles.h"
#include "ui/ui_action.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace merrow {

CustomButton::CustomButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_look(std::move(params.look)), m_onPressed(std::move(params.onPressed))
{
    setText(params.text);
    setEnabled(params.enabled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &CustomButton::press);
    // The side padding comes from horizontalPadding(), which is read anew for each hint, so a new
    // window width only has to make the layout ask again.
    followWindowWidth(this, [this](double) { updateGeometry(); });
}

void CustomButton::press()
{
    if (isEnabled())
        invokeAction("CustomButton:onPressed", m_onPressed);
}

void CustomButton::setFontSize(double fontSize)
{
    // The font size affects both the size hint and the drawing, hence a new layout and a repaint.
    m_look.fontSize = fontSize;
    updateGeometry();
    update();
}

QFont CustomButton::buttonFont() const
{
    return styles::roboto(m_look.fontSize, m_look.fontWeight, 0.25);
}

double CustomButton::horizontalPadding() const
{
    return styles::getCrmBtnPadding(this);
}

QSize CustomButton::sizeHint() const
{
    const QFontMetricsF metrics(buttonFont());
    // With a look of 160 x 48, text 100 wide and padding 20, content is 140, so the look's 160
    // wins and the hint is 170 x 68 with margins. Text 150 wide gives 190, hence 200. The height
    // grows only once the font's line is over 32 high.
    const double content = metrics.horizontalAdvance(text()) + 2 * horizontalPadding();
    const double w = std::max(m_look.width, content);
    const double h = std::max({48.0, m_look.height, metrics.height() + 16});
    return QSize(int(std::ceil(w)) + 2 * marginX, int(std::ceil(h)) + 2 * marginY);
}

QSize CustomButton::minimumSizeHint() const
{
    // The text is left out on purpose of this size: a layout may squeeze the button below its
    // text, and paintEvent then cuts the text with an ellipsis.
    return QSize(int(m_look.width) + 2 * marginX, int(std::max(48.0, m_look.height)) + 2 * marginY);
}

void CustomButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(marginX, marginY, -marginX, -marginY);
    // Capped at half the height: a body 48 high gets 24, a full pill, while one higher than 60
    // keeps corners of 30.
    const double radius = std::min(cornerRadius, body.height() / 2);
    const bool enabled = isEnabled();

    if (enabled) {
        // Elevation 1: a soft shadow just below the pill.
        for (int i = 0; i < 3; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(body.translated(0, 1.0 + i * 0.5).adjusted(-i * 0.5, 0, i * 0.5, i * 0.5), radius,
                                  radius);
            // Three stacked layers with alpha 22, 16 and 10, each lower and wider than the last,
            // so the shadow is darkest near the pill and fades outwards. It must be drawn before
            // the body, which covers its middle.
            painter.fillPath(shadow, QColor(0, 0, 0, 22 - i * 6));
        }
    }
    QColor background = enabled ? m_look.backgroundColor : palette::grey;
    // Pressed is tested before hovered, since a button held down by the mouse is usually both. A
    // disabled one gets neither tint.
    if (enabled && isDown())
        background = background.darker(112);
    else if (enabled && m_hovered)
        background = background.lighter(106);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    painter.fillPath(path, background);
    // No brush is set, so this draws only an outline over the filled pill.
    if (enabled && hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1.5));
        painter.drawPath(path);
    }

    painter.setFont(buttonFont());
    painter.setPen(enabled ? m_look.textColor : QColor(Qt::white));
    // Takes off only half the padding that sizeHint counted. At its hinted width the text has room
    // to spare, and in a tighter layout it uses up padding before it is cut.
    const QRectF textRect = body.adjusted(horizontalPadding() / 2, 8, -horizontalPadding() / 2, -8);
    const QString shown = QFontMetricsF(buttonFont()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void CustomButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void CustomButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CustomButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

namespace {
CustomButton::Params kindParams(ButtonParams params, QColor text, QColor background, double width, int weight)
{
    // The weight is a separate argument because only PrimaryButton passes on the caller's; the
    // other kinds fix it at 400 whatever params.fontWeight says.
    return CustomButton::Params{
        .text = std::move(params.text),
        .look = {.textColor = text,
                 .backgroundColor = background,
                 .disabledBackgroundColor = palette::grey,
                 .disabledTextColor = Qt::white,
                 .width = width,
                 .height = 48,
                 .fontSize = params.fontSize,
                 .fontWeight = weight},
        .onPressed = std::move(params.onPressed),
        .enabled = params.enabled,
    };
}
} // namespace

PrimaryButton::PrimaryButton(ButtonParams params, QWidget *parent)
    : CustomButton(kindParams(params, Qt::white, palette::green, 160, params.fontWeight), parent)
{
    setObjectName(QStringLiteral("PrimaryButton"));
}

SecondaryButton::SecondaryButton(ButtonParams params, QWidget *parent)
    : CustomButton(kindParams(
                       [&] {
                           // Translates a copy, so params.text is still the English text when
                           // m_english takes it after the base class is built.
                           ButtonParams translated = params;
                           translated.text = merrow::tr(params.text);
                           return translated;
                       }(),
                       palette::dark, palette::lightGreen, 80, 400),
                   parent),
      m_english(std::move(params.text))
{
    setObjectName(QStringLiteral("SecondaryButton"));
}

void SecondaryButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Starts from the English text, not the text shown, which is already a translation and
        // would not serve as a lookup key. The new text may be wider or narrower, hence the new
        // layout.
        setText(merrow::tr(m_english));
        updateGeometry();
    }
    CustomButton::changeEvent(event);
}

WarningButton::WarningButton(ButtonParams params, QWidget *parent)
    : CustomButton(kindParams(std::move(params), Qt::white, palette::orange, 160, 400), parent)
{
    setObjectName(QStringLiteral("WarningButton"));
}

CancelButton::CancelButton(ButtonParams params, QWidget *parent)
    : CustomButton(kindParams(
                       [&] {
                           // Set inside the initializer because the base constructor applies
                           // `enabled`; the caller's value is overwritten before it gets there.
                           params.enabled = true;
                           return std::move(params);
                       }(),
                       Qt::white, palette::grey, 160, 400),
                   parent)
{
    setObjectName(QStringLiteral("CancelButton"));
}

} // namespace merrow
