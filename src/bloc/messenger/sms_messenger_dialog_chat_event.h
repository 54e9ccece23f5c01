/*
 * Requests to the SMS chat as plain values in one variant; the chat adds some of them itself, so a
 * load continues in a second event and a successful send ends in a reload.
 */
#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace merrow {

// Check the integration, then load the chat of a number or of a known dialog.
struct SMSMessengerDialogChatLoadEvent {
    // Used only when dialogId is unset or empty.
    std::optional<QString> number;
    std::optional<QString> dialogId;
    bool operator==(const SMSMessengerDialogChatLoadEvent &) const = default;
};

// The second half of a load, after the SMS check; starting a dialog adds it directly.
struct SMSMessengerDialogChatLoadOpenedDialogEvent {
    std::optional<QString> number;
    std::optional<QString> dialogId;
    bool operator==(const SMSMessengerDialogChatLoadOpenedDialogEvent &) const = default;
};

// Added when the user's veskId is missing or empty; projectId then holds the user's id.
struct SMSMessengerNoVeskIdEvent {
    long long projectId = 0;
    bool operator==(const SMSMessengerNoVeskIdEvent &) const = default;
};

// Start a dialog with the first message, from one of the project's numbers.
struct SMSMessengerInitiateDialogEvent {
    QString from;
    QString to; // digits
    QString text;
    bool operator==(const SMSMessengerInitiateDialogEvent &) const = default;
};

struct SMSMessengerDialogChatSendMessageEvent {
    // Finds the chat again after sending; the message itself goes by dialogId.
    QString to; // digits
    QString text;
    QString dialogId;
    bool operator==(const SMSMessengerDialogChatSendMessageEvent &) const = default;
};

struct SMSMessengerDialogChatCloseDialogEvent {
    QString dialogId;
    bool operator==(const SMSMessengerDialogChatCloseDialogEvent &) const = default;
};

struct SMSMessengerDialogChatLoadHistoryEvent {
    QString clientId;
    // The dialog to page back from. Empty means the end: no request is made.
    QString dialogId;
    bool operator==(const SMSMessengerDialogChatLoadHistoryEvent &) const = default;
};

using SMSMessengerDialogChatEvent =
    std::variant<SMSMessengerDialogChatLoadEvent, SMSMessengerDialogChatLoadOpenedDialogEvent, SMSMessengerNoVeskIdEvent,
                 SMSMessengerInitiateDialogEvent, SMSMessengerDialogChatSendMessageEvent,
                 SMSMessengerDialogChatCloseDialogEvent, SMSMessengerDialogChatLoadHistoryEvent>;

} // namespace merrow
