#include "repositories/notification_repository.h"

#include "app/app_logs.h"
#include "services/notification/windows_notifier.h"

namespace merrow {

namespace {

BaseNotifier &defineNotifier(BaseNotifier &notifier)
{
    log().d(QStringLiteral("NotificationRepository:_defineNotifier"));
    notifier.init();
    return notifier;
}

} // namespace

NotificationRepository::NotificationRepository() : NotificationRepository(WindowsNotifier::instance()) {}

NotificationRepository::NotificationRepository(BaseNotifier &notifier) : m_notifier(defineNotifier(notifier)) {}

} // namespace merrow
