#pragma once

namespace merrow {

class TaskbarBadge;
struct TaskbarOverlay;

// The badge over the taskbar button (the messenger's count): 1 to 9, "9+" from 10, and a dot for 0 or less.
class NotificationTaskbarRepository {
public:
    explicit NotificationTaskbarRepository(TaskbarBadge &badge) : m_badge(badge) {}

    void setNotificationNumber(int count);
    void setNotification(); // the dot
    void clearNotification();

    // The picture and count for a number.
    static TaskbarOverlay overlayFor(int count);

private:
    TaskbarBadge &m_badge;
};

} // namespace merrow
