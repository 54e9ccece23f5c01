#pragma once

#include <QString>

#include <variant>

namespace merrow {

struct MessengerDialogChatLoadEvent {
    bool operator==(const MessengerDialogChatLoadEvent &) const = default;
};

// Fetch the client's closed dialog before `dialogId`.
struct MessengerDialogChatLoadHistoryEvent {
    QString clientId;
    QString dialogId;
    bool operator==(const MessengerDialogChatLoadHistoryEvent &) const = default;
};

struct MessengerDialogChatSendMessageEvent {
    QString text;
    bool operator==(const MessengerDialogChatSendMessageEvent &) const = default;
};

struct MessengerDialogChatCloseDialogEvent {
    bool operator==(const MessengerDialogChatCloseDialogEvent &) const = default;
};

// Ask the client for a phone number with this message.
struct MessengerDialogChatRequestPhoneNumberEvent {
    QString text;
    bool operator==(const MessengerDialogChatRequestPhoneNumberEvent &) const = default;
};

using MessengerDialogChatEvent =
    std::variant<MessengerDialogChatLoadEvent, MessengerDialogChatLoadHistoryEvent, MessengerDialogChatSendMessageEvent,
                 MessengerDialogChatCloseDialogEvent, MessengerDialogChatRequestPhoneNumberEvent>;

} // namespace merrow
