#include "ui/widgets/card_button.h"

#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"
#include "ui/widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace merrow {

CardButton::CardButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_label(new WrappingLabel(this)), m_onPressed(std::move(params.onPressed))
{
    setObjectName(QStringLiteral("CardButton"));
    setText(params.text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    row->addStrut(minimumHeight - 16); // with the margins: never lower than minimumHeight
    m_label->setObjectName(QStringLiteral("text"));
    setWrappingText(m_label, params.text);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 1);
    if (!params.trailingIcon.isEmpty()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("trailingIcon"));
        icon->setPixmap(tintedIcon(params.trailingIcon, params.trailingIconColor).pixmap(24, 24));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled())
            invokeAction("CardButton:onPressed", m_onPressed);
    });
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    QColor fill = Qt::white;
    if (isDown())
        fill = palette::lightGreen;
    else if (underMouse() || hasFocus())
        fill = palette::lightGreen.lighter(112);
    painter.fillPath(path, fill);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 1));
    painter.drawPath(path);
}

} // namespace merrow
