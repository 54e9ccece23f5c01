#pragma once

#include "core/app_urls.h"
#include "data_providers/wss_data_providers/wss_listener_channel.h"

#include <QString>

#include <functional>

namespace merrow {

// Callbacks for the events of the notification channel; a listener fills only those it needs.
struct NotificationWSSListener {
    std::function<void()> onNewDialog;    // "new_dialog_vesk"
    std::function<void()> onDialogTaken;  // "dialog_taken_vesk"
    std::function<void()> onDialogClosed; // "dialog_closed_vesk"
    std::function<void(const QString &clientId, const QString &caller, const QString &to)> onCall; // "call"
    std::function<void(const QString &to, const QString &from)> onOutboundCall;                    // "outboundCall"
    std::function<void(const QString &clientId)> onLive;                                           // "live"
    std::function<void(const QString &caller, const Json &text)> onCrmData;                        // "crmData"
    std::function<void(const QString &caller, const QString &originClid)> onTransferCall;          // "transferCall"
};

// The notification channel of one project account: "wss://" + wssHost + ":" + wssNotificationPort +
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
