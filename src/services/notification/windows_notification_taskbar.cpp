#include "services/notification/windows_notification_taskbar.h"

#include "app/app_logs.h"
#include "platform/launcher_entry_badge.h"

namespace merrow {

WindowsNotificationTaskbar::WindowsNotificationTaskbar() : m_badge(LauncherEntryBadge::system()) {}

TaskbarOverlay WindowsNotificationTaskbar::overlayFor(int count)
{
    if (count <= 0)
        return TaskbarOverlay{QStringLiteral("dot"), std::nullopt};
    if (count >= 10)
        return TaskbarOverlay{QStringLiteral("9+"), count};
    return TaskbarOverlay{QString::number(count), count};
}

void WindowsNotificationTaskbar::setNotificationNumber(int count)
{
    log().d(QStringLiteral("WindowsNotificationTaskbar:setNotificationNumber"));
    if (count <= 0) {
        setNotification();
        return;
    }
    m_badge.setOverlay(overlayFor(count));
}

void WindowsNotificationTaskbar::setNotification()
{
    log().d(QStringLiteral("WindowsNotificationTaskbar:setNotification"));
    m_badge.setOverlay(overlayFor(0));
}

void WindowsNotificationTaskbar::clearNotification()
{
    log().d(QStringLiteral("WindowsNotificationTaskbar:clearNotification"));
    m_badge.clearOverlay();
}

} // namespace merrow
