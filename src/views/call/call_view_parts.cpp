/*
 * Builds and paints the display widgets of the call screen, which hold no call logic of their own.
 * CallerBox::show copies a model into its child widgets and keeps just the colour for its own
 * painting. ElidedLines works out its line breaks in lines(), which serves both the height asked
 * for by the layout and the painting, so the two agree for the same width. The breaks are not
 * cached, so a change of text or font has to announce a new geometry.
 */
#include "views/call/call_view_parts.h"

#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/widgets/wrapping_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace merrow {

QLabel *callViewLabel(QWidget *parent, const char *name, bool wrap)
{
    QLabel *label = wrap ? new WrappingLabel(parent) : new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps characters such as < and & in a name as they are, instead of letting the
    // label detect rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// `maxLines` must be at least 1: with 0, the last-line test in lines() would never match and the
// text would not be limited.
ElidedLines::ElidedLines(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(maxLines)
{
    // Ignored lets the layout choose the width whatever the text's length; the height then follows
    // from that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLines::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = shortenedText(text);
    // The new text may need another number of lines, so the layout must ask for the height again.
    // The repaint is needed as well, for when the size stays the same.
    updateGeometry();
    update();
}

void ElidedLines::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLines::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // drawText places the baseline, not the top, so the first line starts at the ascent. With an
    // ascent of 12 and a line spacing of 16, the baselines are at 12 and 28.
    int y = fontMetrics().ascent();
    for (const QString &line : lines(width())) {
        painter.drawText(0, y, line);
        y += lineHeight();
    }
}

// Lays the text out line by line at the given width and stops at the limit. Empty text or a width
// of zero or less gives no lines, and so a height of 0.
QStringList ElidedLines::lines(int width) const
{
    QStringList out;
    if (m_text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what fits, so that
        // elidedText can see the overflow and add the ellipsis. With a limit of 2, the first pass
        // adds a normal line and the second, with one line stored, adds the elided rest and ends
        // the loop.
        if (static_cast<int>(out.size()) == m_maxLines - 1) {
            out << fontMetrics().elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

CallerBox::CallerBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("callerBox"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    line = new ElidedLines(2, this);
    line->setObjectName(QStringLiteral("callerBoxLine"));
    column->addWidget(line);
    from = callViewLabel(this, "callerBoxFrom");
    from->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(from);
    to = callViewLabel(this, "callerBoxTo");
    to->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(to);
    row->addLayout(column, 1);
    icon = new SvgPicture(AppPicture{}, this);
    icon->setObjectName(QStringLiteral("callerBoxIcon"));
    icon->setTint(kCallViewInk);
    row->addWidget(icon, 0, Qt::AlignVCenter);
}

// Fills the box from the model. It hides QWidget::show() for callers that hold a CallerBox, and
// does not make the box itself visible.
void CallerBox::show(const CallScreenModel &model)
{
    // The old colour is kept for the comparison at the end: the children repaint themselves, and
    // the box needs a repaint only for a new background.
    const QColor shownColor = color;
    color = model.callerBox;
    line->setText(model.line);
    setWrappingText(from, model.fromLine);
    from->setVisible(!model.fromLine.isEmpty());
    setWrappingText(to, model.toLine);
    to->setVisible(!model.toLine.isEmpty());
    QString name;
    if (model.icon == CallerBoxIcon::outgoingCall)
        name = QStringLiteral("call_made");
    else if (model.icon == CallerBoxIcon::hangUp)
        name = QStringLiteral("call_end");
    // Any other icon value leaves the name empty, which clears the picture and hides it, so its
    // space goes to the text column.
    icon->setPicture(AppPicture{name.isEmpty() ? QString() : AppIcons::icon(name), QSizeF(24, 24)});
    icon->setVisible(!name.isEmpty());
    if (model.callerBox != shownColor)
        update();
}

void CallerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect(), 12, 12);
}

void CallInfoPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCallViewInk);
    // Only the top corners are round: the bottom ones fall below the panel.
    const int radius = 16;
    painter.setClipRect(rect());
    // The shape reaches one radius below the panel: for a height of 100 it is 116 high, and its
    // lower curves lie between 100 and 116, where the clip cuts them off.
    painter.drawRoundedRect(rect().adjusted(0, 0, 0, radius), radius, radius);
}

} // namespace merrow
