#pragma once

#include "core/app_urls.h"
#include "data_providers/wss_data_providers/wss_listener_channel.h"
#include "models/channel_listeners.h"

namespace merrow {

// The messenger channel of one messenger identity: "wss://" + wssHost (+ ":" + wssMessengerPort when
// set) + "/ws/" + veskId. Its one event, "message_from_vesk", carries a MessengerWSSDialogChat.
class MessengerChatWSSDataProvider final : public WssListenerChannel<MessengerChatWSSListener> {
public:
    MessengerChatWSSDataProvider(const StageValues &stage, const QString &veskId, TimeSource time);

    static QUrl channelUrl(const StageValues &stage, const QString &veskId);

protected:
    void deliver(const MessengerChatWSSListener &listener, const std::string &eventId,
                 const Json &message) const override;
};

} // namespace merrow
