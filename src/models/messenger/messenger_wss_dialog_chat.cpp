#include "models/messenger/messenger_wss_dialog_chat.h"

namespace merrow {

bool MessengerWSSDialogChat::isLastMessageFromClient() const
{
    return !messages.empty() && messages.back().direction == MessengerDialogChatMessageDirection::fromClient;
}

MessengerWSSDialogChat MessengerWSSDialogChat::fromJson(const Json &json)
{
    json_read::object(json, "text");
    MessengerWSSDialogChat chat;
    chat.id = json_read::text(json, "dialog_id");
    chat.messages = readChatMessages(json);
    chat.client = json_read::text(json, "client");
    return chat;
}

} // namespace merrow
