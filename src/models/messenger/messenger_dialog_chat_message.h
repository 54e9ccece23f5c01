#pragma once

#include "core/json_read.h"

#include <QString>

#include <vector>

namespace merrow {

// Who wrote a message.
enum class MessengerDialogChatMessageDirection { fromManager, fromClient };

// Reads "direction" of a message or a dialog: a value whose text form is "0" (0 or "0") is the
// manager; anything else, a missing key or null included, is the client.
MessengerDialogChatMessageDirection directionFromJson(const Json &object);

// The text shown for a message without text (missing, null or empty).
inline constexpr const char *noTextMessage = "This is not text message";

// `object`[key] as a message text: noTextMessage when missing, null or empty; another type than
// text rejects the record.
QString messageTextFromJson(const Json &object, const char *key);

// When a message was written, as the messenger service writes it. Only `date` is used; the zone
// fields are kept as read.
struct MessengerDialogChatMessageTimestamp {
    QString date;               // "date": a date and time of day, without zone
    long long timezoneType = 0; // "timezone_type"
    QString timezone;           // "timezone"

    bool operator==(const MessengerDialogChatMessageTimestamp &) const = default;

    // All three keys required: "date" and "timezone" texts, "timezone_type" an integer.
    static MessengerDialogChatMessageTimestamp fromJson(const Json &json);
};

// One chat message.
struct MessengerDialogChatMessage {
    QString id;          // the text form of "id" whatever its type: 42 -> "42", missing or null -> "null"
    QString text;        // noTextMessage when "text" is missing, null or empty
    bool system = false; // a service message rather than one written by a person
    MessengerDialogChatMessageTimestamp timestamp;
    MessengerDialogChatMessageDirection direction = MessengerDialogChatMessageDirection::fromClient;

    bool isFromManager() const { return direction == MessengerDialogChatMessageDirection::fromManager; }

    bool operator==(const MessengerDialogChatMessage &) const = default;

    // "system" (bool) and "timestamp" (object) required; "text" a text when present.
    static MessengerDialogChatMessage fromJson(const Json &json);
};

// The messages of `object`[key], which must be a list of message objects, in order, without the
// system messages. Any element that cannot be read rejects the whole list.
std::vector<MessengerDialogChatMessage> readChatMessages(const Json &object, const char *key = "messages");

} // namespace merrow
