#include "platform/qt_window_control.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWidget>

namespace merrow {

QtWindowControl &QtWindowControl::of(QWidget &window)
{
    if (auto *existing = window.findChild<QtWindowControl *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new QtWindowControl(window);
}

QtWindowControl::QtWindowControl(QWidget &window) : m_window(&window)
{
    setParent(&window);
    window.installEventFilter(this);
}

bool QtWindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Close && m_preventClose) {
            event->ignore();
            Q_EMIT closeRequested();
            return true;
        }
        if (event->type() == QEvent::Resize)
            Q_EMIT resized(static_cast<QResizeEvent *>(event)->size());
    }
    return QObject::eventFilter(watched, event);
}

void QtWindowControl::ensureInitialized()
{
    if (m_window)
        m_window->ensurePolished();
}

void QtWindowControl::setResizable(bool resizable)
{
    m_resizable = resizable;
    if (m_window && !resizable)
        m_window->setFixedSize(m_window->size());
}

void QtWindowControl::waitUntilReadyToShow()
{
    // A QWidget can be shown as soon as it exists; creating the native window here makes the
    // size and flags below apply to it directly.
    if (m_window)
        m_window->winId();
}

bool QtWindowControl::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

void QtWindowControl::setFullScreen(bool fullScreen)
{
    if (!m_window)
        return;
    if (fullScreen)
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    else
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
}

bool QtWindowControl::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

bool QtWindowControl::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void QtWindowControl::restore()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void QtWindowControl::setSize(QSize size)
{
    if (m_window)
        m_window->resize(size);
}

QSize QtWindowControl::size() const
{
    return m_window ? m_window->size() : QSize();
}

void QtWindowControl::setMinimumSize(QSize size)
{
    if (m_window)
        m_window->setMinimumSize(size);
}

void QtWindowControl::setMaximumSize(QSize size)
{
    if (m_window)
        m_window->setMaximumSize(size);
}

void QtWindowControl::setAlwaysOnTop(bool onTop)
{
    if (!m_window)
        return;
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a flag hides a shown window; show it again.
    if (visible)
        m_window->show();
}

void QtWindowControl::setTitle(const QString &title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

void QtWindowControl::show()
{
    if (m_window)
        m_window->show();
}

void QtWindowControl::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowControl::close()
{
    if (m_window)
        m_window->close();
}

} // namespace merrow
