/*
 * Asks for notification permission once, on construction, and passes each later notification to
 * the platform service.
 */
#include "repositories/notification_repository.h"

#include "platform/desktop_notifications.h"

#include "core/app_logs.h"

namespace merrow {

NotificationRepository::NotificationRepository(DesktopNotifications &notifications) : m_notifications(notifications)
{
    // The answer is only logged, not kept: notify() calls show() whether it was granted or not.
    const bool granted = m_notifications.requestPermission();
    log().d(QStringLiteral("NotificationRepository:requestPermission: ")
            + (granted ? QStringLiteral("true") : QStringLiteral("false")));
}

void NotificationRepository::notify(const QString &title, const QString &body)
{
    log().d(QStringLiteral("NotificationRepository:notify"));
    m_notifications.show(title, body);
}

} // namespace merrow
