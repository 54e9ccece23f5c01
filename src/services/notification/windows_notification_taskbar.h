#pragma once

#include "platform/taskbar_badge.h"

namespace merrow {

// The badge over the taskbar button: 1 to 9, "9+" from 10, and a dot for 0 or less.
class WindowsNotificationTaskbar {
public:
    explicit WindowsNotificationTaskbar(TaskbarBadge &badge) : m_badge(badge) {}
    // On the desktop's launcher entry and window icon.
    WindowsNotificationTaskbar();

    void setNotificationNumber(int count);
    void setNotification(); // the dot
    void clearNotification();

    // The picture and count for a number.
    static TaskbarOverlay overlayFor(int count);

private:
    TaskbarBadge &m_badge;
};

} // namespace merrow
