#include "models/messenger/messenger_dialog_chat_message.h"

namespace merrow {

namespace {

// The value as text: a JSON string is its content, anything else its JSON form ("null" for a
// missing key, the digits of a number).
QString textForm(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        return QStringLiteral("null");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

QString messageTextFromJson(const Json &object, const char *key)
{
    const std::optional<QString> value = json_read::optionalText(object, key);
    if (!value || value->isEmpty())
        return QString::fromLatin1(noTextMessage);
    return *value;
}

MessengerDialogChatMessageDirection directionFromJson(const Json &object)
{
    return textForm(object, "direction") == QLatin1String("0") ? MessengerDialogChatMessageDirection::fromManager
                                                               : MessengerDialogChatMessageDirection::fromClient;
}

MessengerDialogChatMessageTimestamp MessengerDialogChatMessageTimestamp::fromJson(const Json &json)
{
    json_read::object(json, "timestamp");
    MessengerDialogChatMessageTimestamp timestamp;
    timestamp.date = json_read::text(json, "date");
    timestamp.timezoneType = json_read::integer(json, "timezone_type");
    timestamp.timezone = json_read::text(json, "timezone");
    return timestamp;
}

MessengerDialogChatMessage MessengerDialogChatMessage::fromJson(const Json &json)
{
    json_read::object(json, "message");
    MessengerDialogChatMessage message;
    message.id = textForm(json, "id");
    message.text = messageTextFromJson(json, "text");
    message.system = json_read::boolean(json, "system");
    message.timestamp = MessengerDialogChatMessageTimestamp::fromJson(json_read::objectField(json, "timestamp"));
    message.direction = directionFromJson(json);
    return message;
}

std::vector<MessengerDialogChatMessage> readChatMessages(const Json &object, const char *key)
{
    std::vector<MessengerDialogChatMessage> messages;
    for (const Json &item : json_read::listField(object, key)) {
        if (!item.is_object())
            throw JsonReadError(JsonReadError::Kind::wrongType, key);
        MessengerDialogChatMessage message = MessengerDialogChatMessage::fromJson(item);
        if (!message.system)
            messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace merrow
