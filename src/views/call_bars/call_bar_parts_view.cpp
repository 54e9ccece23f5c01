/*
 * Supplies what the call bars are assembled from: navigation to the call screen, a label cut to
 * one line, the coloured frame and the transfer button. A bar built on CallBarFrame first adds its
 * texts and buttons, which the frame records in two lists. Later calls to setColor and applySizes
 * go through those lists, so a label or button added to the row directly is not recoloured or
 * resized with the rest. name() and subtitle() are null until addTextColumn has run.
 */
#include "views/call_bars/call_bar_parts_view.h"

#include "bloc/core/core_bloc.h"
#include "bloc/voip/call_bar_layout.h"
#include "core/translations.h"
#include "ui/buttons/phone_buttons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace merrow {

namespace {

constexpr int kTransferIconSize = 30;

} // namespace

// Without a core controller the answer is false, the same as being on another page.
bool CallBarContext::isCallViewCurrent() const
{
    return calls.core && calls.core->state().currentPageName == QStringLiteral("CallView");
}

// Having no page to go back to is taken as being on the main page; with a page on top the call
// does nothing.
void CallBarContext::openCallViewFromMainPage(const QString &number) const
{
    if (!calls.canPop() && calls.openCallView)
        calls.openCallView(number);
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Compares with the full text, because text() may hold the shortened form.
void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    refresh();
}

// Sets both the widest size the layout may give the label and the width at which the text is cut.
// Zero or less lifts the limit and shows the whole text.
void ElidedLabel::setLimit(int pixels)
{
    if (pixels == m_limit)
        return;
    m_limit = pixels;
    setMaximumWidth(pixels > 0 ? pixels : QWIDGETSIZE_MAX);
    refresh();
}

// The same text takes another width in a new font, so the cut is worked out again, after the base
// class has handled the change.
void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

// Derives the displayed text from m_full each time, so a wider limit brings back letters that a
// narrower one had cut off.
void ElidedLabel::refresh()
{
    // Names are one line: a line break from the server must not add a second one.
    QString line = m_full;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(m_limit > 0 ? fontMetrics().elidedText(line, Qt::ElideRight, m_limit) : line);
}

CallBarFrame::CallBarFrame(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(CallBarLayout::kBarHeight);
    setCursor(Qt::PointingHandCursor);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 0, 12, 0);
    m_row->setSpacing(10);
}

void CallBarFrame::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    // Must be stored before the loop, since textColor() chooses the labels' colour from it.
    m_color = color;
    for (ElidedLabel *text : m_texts) {
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, textColor());
        text->setPalette(p);
    }
    update();
}

QColor CallBarFrame::textColor() const
{
    // White reads on the blue and green bars; the yellow one needs dark text.
    return m_color == call_bars::kWaitingColor ? palette::dark : QColor(Qt::white);
}

// The label is a child of the frame, and the layout only positions it. Recording it in m_texts is
// what lets setColor reach it later.
ElidedLabel *CallBarFrame::addText(QLayout *column, const char *name)
{
    auto *text = new ElidedLabel(this);
    text->setObjectName(QString::fromLatin1(name));
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, textColor());
    text->setPalette(p);
    column->addWidget(text);
    m_texts.push_back(text);
    return text;
}

// The stretches above and below keep the two lines together in the vertical middle of the bar.
void CallBarFrame::addTextColumn(const char *name, const char *subtitle)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch();
    m_name = addText(column, name);
    m_subtitle = addText(column, subtitle);
    column->addStretch();
    m_row->addLayout(column);
}

// Appends at the end of the row, so the order of the calls is the order of the buttons from left
// to right.
PhoneButton *CallBarFrame::addButton(PhoneButton *button, const char *name, const QString &toolTip)
{
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(toolTip);
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    m_buttons.push_back(button);
    return button;
}

PhoneButton *CallBarFrame::addAnswerButton(const char *name, std::function<void()> onPressed)
{
    return addButton(new PickUpPhone({.onPressed = std::move(onPressed)}, this), name, tr("Pick up call"));
}

PhoneButton *CallBarFrame::addHangUpButton(const char *name, std::function<void()> onPressed)
{
    return addButton(new PutDownPhone({.onPressed = std::move(onPressed)}, this), name, tr("Hangup call"));
}

void CallBarFrame::applySizes(double width, int nameLimit)
{
    // A bar may have no text column. addTextColumn sets both labels together, so testing one is
    // enough. The limit applies to the name alone; a bar that wants its second line cut sets that
    // itself.
    if (m_name) {
        m_name->setFont(styles::roboto(styles::getFontSizeLarge(width), 500));
        m_name->setLimit(nameLimit);
        m_subtitle->setFont(styles::roboto(styles::getFontSizeSmall(width)));
    }
    const double size = styles::getSizeCallingBtn(width);
    for (PhoneButton *button : m_buttons)
        button->setBox(size, size);
}

void CallBarFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

void CallBarFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the bar: pressing and then dragging off it cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        // Runs last, because a callback may lead to the removal of this bar; nothing of the frame
        // is used afterwards.
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

TransferCallButton::TransferCallButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("transferCall"));
    setText(tr("Transfer"));
    setToolTip(tr("Transfer"));
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TransferCallButton::color() const
{
    return isEnabled() ? call_bars::kTransferColor : call_bars::kTransferDisabledColor;
}

// The wider of icon and caption sets the width. A caption 48 wide and 16 high gives 52 by 48: 48 +
// 4 across, and 30 + 16 + 2 down.
QSize TransferCallButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return QSize(std::max(kTransferIconSize, textWidth) + 4, kTransferIconSize + fontMetrics().height() + 2);
}

void TransferCallButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Icon and caption share one colour, lightened while the button is held down, so both show the
    // press and the disabled state together.
    const QColor ink = isDown() ? color().lighter(140) : color();
    const QPixmap icon = renderPicture(AppIcons::icon(QStringLiteral("call_split")),
                                       QSize(kTransferIconSize, kTransferIconSize), ink, devicePixelRatioF());
    // Centres the icon: at a width of 52 it starts at 11, and the caption's area begins at 31, one
    // pixel below the icon.
    painter.drawPixmap(QPointF((width() - kTransferIconSize) / 2.0, 0), icon);
    painter.setPen(ink);
    painter.drawText(QRect(0, kTransferIconSize + 1, width(), height() - kTransferIconSize - 1),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

void TransferCallButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setText(tr("Transfer"));
        setToolTip(tr("Transfer"));
    } else if (event->type() == QEvent::FontChange) {
        // sizeHint depends on the font's metrics, so the layout has to ask again. The language
        // branch needs no such call, because setText already does it.
        updateGeometry();
    }
}

} // namespace merrow
