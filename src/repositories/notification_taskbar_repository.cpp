/*
 * Turns a count into the picture laid over the taskbar button and hands it to the badge. Numbers
 * and the plain dot both pass through overlayFor, so the thresholds sit in one place.
 */
#include "repositories/notification_taskbar_repository.h"

#include "platform/taskbar_badge.h"

#include "core/app_logs.h"

namespace merrow {

TaskbarOverlay NotificationTaskbarRepository::overlayFor(int count)
{
    if (count <= 0)
        return TaskbarOverlay{QStringLiteral("dot"), std::nullopt};
    // The text is capped but the real count still goes along: 12 gives "9+" with 12.
    if (count >= 10)
        return TaskbarOverlay{QStringLiteral("9+"), count};
    return TaskbarOverlay{QString::number(count), count};
}

void NotificationTaskbarRepository::setNotificationNumber(int count)
{
    log().d(QStringLiteral("NotificationTaskbarRepository:setNotificationNumber"));
    if (count <= 0) {
        setNotification();
        return;
    }
    m_badge.setOverlay(overlayFor(count));
}

void NotificationTaskbarRepository::setNotification()
{
    log().d(QStringLiteral("NotificationTaskbarRepository:setNotification"));
    m_badge.setOverlay(overlayFor(0));
}

void NotificationTaskbarRepository::clearNotification()
{
    log().d(QStringLiteral("NotificationTaskbarRepository:clearNotification"));
    m_badge.clearOverlay();
}

} // namespace merrow
