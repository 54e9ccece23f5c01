#pragma once

#include "services/notification/base_notifier.h"

namespace merrow {

// Gives the controllers the one desktop notifier. Asks for the permission to notify when created.
class NotificationRepository {
public:
    // The process's notifier.
    NotificationRepository();
    explicit NotificationRepository(BaseNotifier &notifier);

    BaseNotifier &notifier() const { return m_notifier; }

private:
    BaseNotifier &m_notifier;
};

} // namespace merrow
