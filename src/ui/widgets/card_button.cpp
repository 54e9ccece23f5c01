#include "ui/widgets/card_button.h"

#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/ui_action.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace merrow {

CardButton::CardButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_label(new QLabel(this)), m_onPressed(std::move(params.onPressed))
{
    setObjectName(QStringLiteral("CardButton"));
    setText(params.text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    m_label->setObjectName(QStringLiteral("text"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(params.text);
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

QSize CardButton::sizeHint() const
{
    QSize size = layout()->sizeHint();
    size.setHeight(std::max(size.height(), minimumHeight));
    return size;
}

QSize CardButton::minimumSizeHint() const
{
    return QSize(64, std::max(layout()->minimumSize().height(), minimumHeight));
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
