#pragma once

#include <QString>

namespace merrow {

class DesktopNotifications;

// Gives the controllers the desktop's notifications. Asks for the permission to notify when created.
class NotificationRepository {
public:
    explicit NotificationRepository(DesktopNotifications &notifications);

    // Title and body are shown as given (callers translate them).
    void notify(const QString &title, const QString &body);

private:
    DesktopNotifications &m_notifications;
};

} // namespace merrow
