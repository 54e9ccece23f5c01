#pragma once

#include "app/app_urls.h"
#include "data_providers/wss_data_providers/listener_list.h"
#include "data_providers/wss_data_providers/web_sockets_data_provider.h"
#include "models/json_read.h"

#include <QString>

#include <functional>
#include <memory>

namespace merrow {

// Callbacks for the events of the notification channel; a listener fills only those it needs.
struct NotificationWSSListener {
    std::function<void()> onNewDialog;                                                        // "new_dialog_vesk"
    std::function<void()> onDialogTaken;                                                      // "dialog_taken_vesk"
    std::function<void()> onDialogClosed;                                                     // "dialog_closed_vesk"
    std::function<void(const QString &clientId, const QString &caller, const QString &to)> onCall; // "call"
    std::function<void(const QString &to, const QString &from)> onOutboundCall;               // "outboundCall"
    std::function<void(const QString &clientId)> onLive;                                      // "live"
    std::function<void(const QString &caller, const Json &text)> onCrmData;                   // "crmData"
    std::function<void(const QString &caller, const QString &originClid)> onTransferCall;     // "transferCall"
};

// The notification channel of one project account: "wss://" + wssHost + ":" + wssNotificationPort +
// "/ws/" + the account id. Messages are {"eventid": ..., "text": {...}}; each is handed to the
// listeners in the order they were added.
class NotificationWSSDataProvider final : public WebSocketsDataProvider {
public:
    NotificationWSSDataProvider(const StageValues &stage, const QString &accountId,
                                TimeSource time = TimeSource::system());

    static QUrl channelUrl(const StageValues &stage, const QString &accountId);

    void addListener(const std::shared_ptr<const NotificationWSSListener> &listener);
    void removeListener(const std::shared_ptr<const NotificationWSSListener> &listener);
    void removeAllListeners();
    std::size_t listenerCount() const { return m_listeners.size(); }

    // Reads one message and calls the listeners. A message that is not a JSON object, an unknown
    // event id or a missing or wrong-typed field ends the message's delivery with one error line.
    void onData(const QString &message) override;

private:
    ListenerList<NotificationWSSListener> m_listeners;
};

} // namespace merrow
