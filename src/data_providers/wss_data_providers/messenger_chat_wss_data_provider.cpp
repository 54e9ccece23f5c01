#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"

#include "core/app_logs.h"

#include <stdexcept>

namespace merrow {

QUrl MessengerChatWSSDataProvider::channelUrl(const StageValues &stage, const QString &veskId)
{
    return channelAddress(stage.wssHost, stage.wssMessengerPort, veskId);
}

MessengerChatWSSDataProvider::MessengerChatWSSDataProvider(const StageValues &stage, const QString &veskId,
                                                           TimeSource time)
    : WssListenerChannel(QStringLiteral("MessengerChatWSSDataProvider"), channelUrl(stage, veskId), time)
{}

void MessengerChatWSSDataProvider::deliver(const MessengerChatWSSListener &listener, const std::string &eventId,
                                           const Json &message) const
{
    if (eventId != "message_from_vesk")
        throw std::runtime_error("MessengerChatWSSDataProvider:onData:error Unknown event id: " + eventId);
    const MessengerWSSDialogChat chat = MessengerWSSDialogChat::fromJson(json_read::field(message, "text"));
    if (listener.onMessage)
        listener.onMessage(chat);
}

} // namespace merrow
