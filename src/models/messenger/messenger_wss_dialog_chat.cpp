#include "models/messenger/messenger_wss_dialog_chat.h"

namespace merrow {

MessengerWSSDialogChat MessengerWSSDialogChat::fromJson(const Json &json)
{
    json_read::object(json, "text");
    MessengerWSSDialogChat chat;
    chat.id = json_read::text(json, "dialog_id");
    const Json &messages = json_read::field(json, "messages");
    if (!messages.is_array())
        throw JsonReadError(JsonReadError::Kind::wrongType, "messages");
    for (const Json &message : messages) {
        if (!message.is_object())
            throw JsonReadError(JsonReadError::Kind::wrongType, "messages");
    }
    chat.messages = messages;
    chat.client = json_read::text(json, "client");
    return chat;
}

} // namespace merrow
