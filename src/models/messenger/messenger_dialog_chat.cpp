#include "models/messenger/messenger_dialog_chat.h"

namespace merrow {

bool MessengerDialogChat::operator==(const MessengerDialogChat &other) const
{
    return id == other.id && messages == other.messages && client == other.client && clientId == other.clientId
        && fio == other.fio && phone == other.phone && showHistoryButton == other.showHistoryButton;
}

MessengerDialogChat MessengerDialogChat::fromJson(const Json &json)
{
    json_read::object(json, "MessengerDialogChat");
    MessengerDialogChat chat;
    chat.id = json_read::text(json, "dialog_id");
    chat.messages = readChatMessages(json);
    chat.client = json_read::text(json, "client");
    chat.clientId = json_read::text(json, "clientId");
    chat.fio = json_read::text(json, "fio");
    chat.phone = json_read::text(json, "phone");
    chat.smsNumber = json_read::optionalText(json, "smsNumber").value_or(QString());
    chat.showHistoryButton = json_read::boolean(json, "showHistoryButton");
    return chat;
}

MessengerHistoryDialogChat MessengerHistoryDialogChat::fromJson(const Json &json)
{
    json_read::object(json, "MessengerHistoryDialogChat");
    MessengerHistoryDialogChat chat;
    chat.id = json_read::text(json, "id");
    chat.externalChatId = json_read::text(json, "external_chat_id");
    chat.messages = readChatMessages(json);
    return chat;
}

} // namespace merrow
