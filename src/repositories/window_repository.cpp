#include "repositories/window_repository.h"

#include "platform/window_control.h"

namespace merrow {

void WindowRepository::showAndFocus()
{
    m_window.show();
    m_window.focus();
}

QSize WindowRepository::size() const
{
    return m_window.size();
}

void WindowRepository::setPreventClose(bool prevent)
{
    m_window.setPreventClose(prevent);
}

Subscription WindowRepository::onCloseRequested(std::function<void()> callback)
{
    return Subscription::ofConnection(
        QObject::connect(&m_window, &WindowControl::closeRequested, &m_window, std::move(callback)));
}

Subscription WindowRepository::onResized(std::function<void()> callback)
{
    return Subscription::ofConnection(QObject::connect(&m_window, &WindowControl::resized, &m_window,
                                                       [callback = std::move(callback)](QSize) { callback(); }));
}

} // namespace merrow
