#pragma once

#include "app/app_urls.h"
#include "data_providers/wss_data_providers/listener_list.h"
#include "data_providers/wss_data_providers/web_sockets_data_provider.h"
#include "models/messenger/messenger_wss_dialog_chat.h"

#include <functional>
#include <memory>

namespace merrow {

struct MessengerChatWSSListener {
    std::function<void(const MessengerWSSDialogChat &chat)> onMessage; // "message_from_vesk"
};

// The messenger channel of one messenger identity: "wss://" + wssHost (+ ":" + wssMessengerPort when
// set) + "/ws/" + veskId. Its one event, "message_from_vesk", carries a MessengerWSSDialogChat.
class MessengerChatWSSDataProvider final : public WebSocketsDataProvider {
public:
    MessengerChatWSSDataProvider(const StageValues &stage, const QString &veskId,
                                 TimeSource time = TimeSource::system());

    static QUrl channelUrl(const StageValues &stage, const QString &veskId);

    void addListener(const std::shared_ptr<const MessengerChatWSSListener> &listener);
    void removeListener(const std::shared_ptr<const MessengerChatWSSListener> &listener);
    void removeAllListeners();
    std::size_t listenerCount() const { return m_listeners.size(); }

    void onData(const QString &message) override;

private:
    ListenerList<MessengerChatWSSListener> m_listeners;
};

} // namespace merrow
