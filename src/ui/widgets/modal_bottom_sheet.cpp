#include "ui/widgets/modal_bottom_sheet.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace merrow {

namespace {

constexpr int kCornerRadius = 16;
const QColor kScrim(0, 0, 0, 0x8A);

} // namespace

ModalBottomSheet *ModalBottomSheet::open(QWidget *context, QWidget *content, Options options)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    auto *sheet = new ModalBottomSheet(window, content, options);
    // A sheet belongs to the page it was opened from.
    if (context != window)
        connect(context, &QObject::destroyed, sheet, &ModalBottomSheet::dismiss);
    return sheet;
}

ModalBottomSheet::ModalBottomSheet(QWidget *window, QWidget *content, Options options)
    : QWidget(window), m_content(content), m_options(options)
{
    setObjectName(QStringLiteral("ModalBottomSheet"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    content->setAutoFillBackground(false);
    window->installEventFilter(this);
    place();
    show();
    raise();
    content->show();
    if (QWidget *first = content->focusProxy() ? content->focusProxy() : content; first->focusPolicy() != Qt::NoFocus)
        first->setFocus();
    else
        setFocus();
}

QRect ModalBottomSheet::panelRect() const
{
    const int available = m_options.fullHeight ? height() : height() * 9 / 10;
    int wanted = m_options.height.value_or(m_content ? m_content->sizeHint().height() : 0);
    wanted = std::clamp(wanted, 0, available);
    return QRect(0, height() - wanted, width(), wanted);
}

void ModalBottomSheet::place()
{
    if (QWidget *window = parentWidget())
        setGeometry(window->rect());
    if (m_content)
        m_content->setGeometry(panelRect().adjusted(0, kCornerRadius / 2, 0, 0));
}

void ModalBottomSheet::fitContent()
{
    place();
    update();
}

void ModalBottomSheet::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

void ModalBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kScrim);
    const QRect panel = panelRect();
    QPainterPath path;
    path.addRoundedRect(panel.adjusted(0, 0, 0, kCornerRadius), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Qt::white);
}

void ModalBottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (!panelRect().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void ModalBottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace merrow
