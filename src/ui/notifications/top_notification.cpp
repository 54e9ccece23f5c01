#include "ui/notifications/top_notification.h"

#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/tr_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace merrow {

namespace {

// The strip's text asks for the width of its one line: QLabel's guess for wrapped text is a narrow
// column, which wrapped a short message into three lines on a wide strip. Without that room it
// wraps to the width it gets.
class StripText final : public TrLabel {
public:
    using TrLabel::TrLabel;
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int lineWidth = fontMetrics().horizontalAdvance(text()) + 2 + m.left() + m.right();
        return QSize(lineWidth, heightForWidth(lineWidth));
    }
};

} // namespace

TopNotification::TopNotification(QString text, QString icon, QColor color, QWidget *parent)
    : QWidget(parent), m_color(std::move(color))
{
    setObjectName(QStringLiteral("TopNotification"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto *picture = new SvgPicture(AppPicture{AppIcons::icon(icon), QSizeF(18, 18)}, this);
    picture->setObjectName(QStringLiteral("icon"));
    picture->setTint(QColor(Qt::white));
    layout->addWidget(picture, 0, Qt::AlignVCenter);
    m_text = new StripText(std::move(text), this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(p);
    followWindowWidth(
        m_text, [label = m_text](double w) { label->setFont(styles::roboto(styles::getFontSizeMedium(w), 500)); });
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void TopNotification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

} // namespace merrow
