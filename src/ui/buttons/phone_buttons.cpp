/*
 * Paints round icon buttons and runs a callback when one is clicked. The base class does all the
 * drawing and sizing from a stored look; the subclasses only supply that look and an object name.
 * Most build it through `kind`, where sizes given by the caller replace the defaults, while
 * SmsNumber fills it in directly because it shows a picture instead of an interface icon. A click
 * goes from Qt's clicked signal to press and on to invokeAction.
 */
#include "ui/buttons/phone_buttons.h"

#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merrow {

PhoneButton::PhoneButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_look(std::move(params.look)), m_onPressed(std::move(params.onPressed))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Fixed both ways, so layouts hold the button at its sizeHint, the look's box. Resizing
    // therefore goes through setBox, which makes them ask again.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint when the pointer enters or leaves. paintEvent asks underMouse() directly,
    // so the class needs no enter and leave handlers of its own.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &PhoneButton::press);
}

void PhoneButton::press()
{
    if (isEnabled())
        invokeAction("PhoneButton:onPressed", m_onPressed);
}

void PhoneButton::setBox(double width, double height)
{
    m_look.width = width;
    m_look.height = height;
    updateGeometry();
    update();
}

void PhoneButton::setIconSize(double iconSize)
{
    m_look.iconSize = iconSize;
    // A repaint is enough: the icon size plays no part in sizeHint.
    update();
}

QSize PhoneButton::sizeHint() const
{
    return QSize(int(std::ceil(m_look.width)), int(std::ceil(m_look.height)));
}

void PhoneButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle holds the icon and the padding on every side, but never leaves the box.
    const double natural = m_look.iconSize + 2 * m_look.padding;
    // With icon 30, padding 18 and a box of 80, natural is 66, the larger of that and the box is
    // 80, and the outer limit leaves 80. A widget of 58 x 40 gets a circle of 40, centred by the
    // next line.
    const double diameter =
        std::min({std::max(natural, std::min<double>(width(), height())), double(width()), double(height())});
    const QRectF circle((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
    QColor background = m_look.backgroundColor;
    // The first match wins: a disabled button shows neither press nor hover, and a pressed one
    // does not add the hover tint.
    if (!isEnabled())
        background = background.lighter(105);
    else if (isDown())
        background = background.darker(115);
    else if (underMouse())
        background = background.darker(104);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(circle);
    // Tested on the tinted colour. White is 255 and drops to about 245 under the pointer, so the
    // edge stays; pressed it falls to about 221, dark enough to stand out, and the edge goes.
    if (background.lightness() > 240) {
        // A white button on a white page still shows its edge.
        painter.setPen(QPen(QColor(0, 0, 0, 18), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Interface icons carry their own margin; a picture is kept inside the circle (its inscribed
    // square), or a small button's picture would stick out of it.
    const double room = m_look.picture.isEmpty() ? diameter : diameter / std::numbers::sqrt2;
    // A picture of size 35 in a circle of 40 has 40 / 1.414 = 28.3 of room and is drawn at 28. An
    // interface icon of 25 in the same circle may use the full 40 and stays 25.
    const int icon = int(std::round(std::min(m_look.iconSize, room)));
    QColor iconColor = m_look.iconColor;
    if (!isEnabled())
        iconColor.setAlphaF(iconColor.alphaF() * 0.4f);
    // An empty picture path selects the named icon, drawn in iconColor; a picture is given no
    // colour and keeps its own. The pixel ratio is passed along because the size is in logical
    // pixels.
    const QPixmap pixmap = m_look.picture.isEmpty()
        ? renderPicture(AppIcons::icon(m_look.icon), QSize(icon, icon), iconColor, devicePixelRatioF())
        : renderPicture(m_look.picture, QSize(icon, icon), std::nullopt, devicePixelRatioF());
    // Centred with the rounded size, not m_look.iconSize, since the icon may have been shrunk to
    // fit.
    painter.drawPixmap(QPointF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0), pixmap);
}

namespace {
const QColor white = Qt::white;

// The kind's look with the sizes the caller gave in place of its defaults.
PhoneButton::Params kind(PhoneButtonParams params, QString icon, QColor iconColor, QColor background, double iconSize,
                         double padding, double size)
{
    // One number sets both sides, so these kinds start out square; setBox can change that later.
    const double box = params.size.value_or(size);
    return PhoneButton::Params{
        .onPressed = std::move(params.onPressed),
        .look = {.icon = std::move(icon),
                 .iconColor = iconColor,
                 .backgroundColor = background,
                 .iconSize = params.iconSize.value_or(iconSize),
                 .padding = params.padding.value_or(padding),
                 .width = box,
                 .height = box},
    };
}
} // namespace

// The three numbers passed to `kind` are icon size, padding and box, each a default the caller may
// override.
PickUpPhone::PickUpPhone(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("call"), palette::green, white, 25, 0, 40), parent)
{
    setObjectName(QStringLiteral("PickUpPhone"));
}

PutDownPhone::PutDownPhone(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("call_end"), palette::red, white, 25, 0, 40), parent)
{
    setObjectName(QStringLiteral("PutDownPhone"));
}

// The small button's colours swapped: a white icon on a green circle, in a box of 80 instead of
// 40.
PickUpPhoneBig::PickUpPhoneBig(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("call"), white, palette::green, 30, 0, 80), parent)
{
    setObjectName(QStringLiteral("PickUpPhoneBig"));
}

PutDownPhoneBig::PutDownPhoneBig(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("call_end"), white, palette::red, 30, 18, 80), parent)
{
    setObjectName(QStringLiteral("PutDownPhoneBig"));
}

// This and the next two kinds share one look, a dark icon of 24 on white in a box of 58, and
// differ only in icon and object name.
DialpadButton::DialpadButton(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("dialpad"), palette::text85, white, 24, 0, 58), parent)
{
    setObjectName(QStringLiteral("DialpadButton"));
}

NewCallButton::NewCallButton(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("add_call"), palette::text85, white, 24, 0, 58), parent)
{
    setObjectName(QStringLiteral("NewCallButton"));
}

CreateContactButton::CreateContactButton(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("person_add"), palette::text85, white, 24, 0, 58), parent)
{
    setObjectName(QStringLiteral("CreateContactButton"));
}

ErasePhoneNumber::ErasePhoneNumber(PhoneButtonParams params, QWidget *parent)
    : PhoneButton(kind(std::move(params), QStringLiteral("backspace_outlined"), palette::grey, white, 32, 18, 80),
                  parent)
{
    setObjectName(QStringLiteral("ErasePhoneNumber"));
}

// Setting `picture` is what sends paintEvent down its picture branch, so no icon or icon colour is
// needed. The size of 35 is an upper limit: a circle less than about 49 across shrinks the picture
// to fit inside.
SmsNumber::SmsNumber(SmsNumberParams params, QWidget *parent)
    : PhoneButton({.onPressed = std::move(params.onPressed),
                   .look = {.picture = AppIcons::imagePath(QStringLiteral("smsIcon")),
                            .backgroundColor = params.backgroundColor,
                            .iconSize = 35,
                            .padding = params.padding,
                            .width = params.width,
                            .height = params.height}},
                  parent)
{
    setObjectName(QStringLiteral("SmsNumber"));
}

} // namespace merrow
