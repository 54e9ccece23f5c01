#pragma once

#include "core/app_urls.h"
#include "data_providers/wss_data_providers/wss_listener_channel.h"
#include "models/channel_listeners.h"

#include <QString>

namespace merrow {

// The notification channel of one project account: "wss://" + wssHost (+ ":" + wssNotificationPort unless 443) +
// "/ws/" + the account id. A listener without the callback of an event is skipped without reading
// the payload.
class NotificationWSSDataProvider final : public WssListenerChannel<NotificationWSSListener> {
public:
    NotificationWSSDataProvider(const StageValues &stage, const QString &accountId, TimeSource time);

    static QUrl channelUrl(const StageValues &stage, const QString &accountId);

protected:
    void deliver(const NotificationWSSListener &listener, const std::string &eventId,
                 const Json &message) const override;
};

} // namespace merrow
