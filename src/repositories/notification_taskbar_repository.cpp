#include "repositories/notification_taskbar_repository.h"

#include "app/app_logs.h"

namespace merrow {

void NotificationTaskbarRepository::setNotificationNumber(int count)
{
    log().d(QStringLiteral("NotificationTaskbarRepository:setNotificationNumber"));
    m_taskbar.setNotificationNumber(count);
}

void NotificationTaskbarRepository::clearNotification()
{
    log().d(QStringLiteral("NotificationTaskbarRepository:clearNotification"));
    m_taskbar.clearNotification();
}

} // namespace merrow
