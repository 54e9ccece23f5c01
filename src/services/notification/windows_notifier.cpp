#include "services/notification/windows_notifier.h"

#include "app/app_logs.h"
#include "platform/freedesktop_notifications.h"

namespace merrow {

WindowsNotifier &WindowsNotifier::instance()
{
    static WindowsNotifier notifier(FreedesktopNotifications::system());
    return notifier;
}

void WindowsNotifier::init()
{
    log().d(QStringLiteral("WindowsNotifier:init"));
    const bool granted = m_toasts.requestPermission();
    log().d(QStringLiteral("WindowsNotifier:init:requestPermission: ") +
            (granted ? QStringLiteral("true") : QStringLiteral("false")));
}

void WindowsNotifier::notify(const QString &title, const QString &body)
{
    log().d(QStringLiteral("WindowsNotifier:notify"));
    m_toasts.show(title, body);
}

} // namespace merrow
