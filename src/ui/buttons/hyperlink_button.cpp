/*
 * Shows a one-line link and opens its address by mouse or keyboard. A left press arms m_pressed
 * and a release inside the widget launches; Return, Enter and Space launch as soon as they go
 * down. Both ways end in UriHelper::launch with the launcher given at construction, which is held
 * by reference and must outlive the widget. Measuring and painting share linkFont.
 */
#include "ui/buttons/hyperlink_button.h"

#include "core/app_logs.h"
#include "ui/notifications/snack_bar.h"
#include "ui/styles.h"
#include "ui/uri_helper.h"
#include "ui/widgets/wrapping_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace merrow {

HyperlinkButton::HyperlinkButton(Params params, QWidget *parent)
    : QWidget(parent), m_text(std::move(params.text)), m_url(std::move(params.url)), m_color(params.color),
      m_launcher(params.launcher), m_fontSize(params.fontSize)
{
    setObjectName(QStringLiteral("HyperlinkButton"));
    setToolTip(plainToolTip(m_url));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click does not take the focus, so using the mouse does not bring up the
    // outline.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont HyperlinkButton::linkFont() const
{
    QFont font = styles::roboto(m_fontSize);
    font.setUnderline(!m_hovered);
    return font;
}

void HyperlinkButton::setFontSize(double fontSize)
{
    m_fontSize = fontSize;
    updateGeometry();
    update();
}

QString HyperlinkButton::shownText() const
{
    return QFontMetrics(linkFont()).elidedText(m_text, Qt::ElideRight, width());
}

QSize HyperlinkButton::sizeHint() const
{
    const QFontMetricsF metrics(linkFont());
    // The spare pixel matters because shownText measures with whole-number metrics and could
    // otherwise cut text that just fits. A text 83.2 wide asks for 85.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 1, int(std::ceil(metrics.height())) + 2);
}

QSize HyperlinkButton::minimumSizeHint() const
{
    const QFontMetricsF metrics(linkFont());
    // Room for one wide letter and the ellipsis, so a squeezed link still shows something.
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("W…")))), sizeHint().height());
}

void HyperlinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(linkFont());
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    if (hasFocus()) {
        // Keyboard focus: a thin outline in the link's colour.
        QColor outline = m_color;
        outline.setAlpha(140);
        painter.setPen(QPen(outline, 1, Qt::DotLine));
        // The half-pixel inset centres the one-pixel line on the edge pixels; without it the right
        // and bottom sides would fall outside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void HyperlinkButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HyperlinkButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HyperlinkButton::mousePressEvent(QMouseEvent *event)
{
    // Any other button disarms: pressing right while left is held means that letting go of left
    // opens nothing.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void HyperlinkButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared and accepted before the launch, so no state of the widget is touched after it.
    m_pressed = false;
    event->accept();
    if (click)
        UriHelper::launch(this, m_url, m_launcher);
}

void HyperlinkButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        UriHelper::launch(this, m_url, m_launcher);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace merrow
