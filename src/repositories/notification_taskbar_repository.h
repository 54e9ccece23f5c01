#pragma once

#include "services/notification/windows_notification_taskbar.h"

namespace merrow {

// The taskbar badge (the messenger's count).
class NotificationTaskbarRepository {
public:
    NotificationTaskbarRepository() = default;
    explicit NotificationTaskbarRepository(TaskbarBadge &badge) : m_taskbar(badge) {}

    void setNotificationNumber(int count);
    void clearNotification();

private:
    WindowsNotificationTaskbar m_taskbar;
};

} // namespace merrow
