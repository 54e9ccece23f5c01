#pragma once

#include "models/messenger/chat_message.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace merrow {

// Initial state; also while sending, starting or closing.
struct SMSMessengerDialogChatLoadingState {
    bool operator==(const SMSMessengerDialogChatLoadingState &) const = default;
};

// Whether the project can send SMS; true is followed by the chat's loading.
struct SMSMessengerIsEnabledState {
    bool enabled = false;
    bool operator==(const SMSMessengerIsEnabledState &) const = default;
};

// The SMS chat with a number: its open SMS dialog, if any, and the project's sender numbers.
struct SMSMessengerDialogChatLoadedState {
    QString previousDialogId;
    std::optional<QString> clientId; // the client's web-analytics id, from the dialog found by number
    QStringList senders;             // the project's numbers that send SMS
    ChatUser manager;
    ChatUser client;
    std::optional<MessengerDialogChat> dialog; // none: no open SMS dialog with the number yet
    std::vector<MessengerHistoryDialogChat> history;
    int sent = 0; // messages the service has taken so far: the screen then clears its input

    std::vector<ChatMessage> getChatViewMessages() const
    {
        return chatViewMessages(dialog ? &*dialog : nullptr, history, manager, client);
    }
    bool operator==(const SMSMessengerDialogChatLoadedState &) const = default;
};

struct SMSMessengerNoVeskIdState {
    long long projectId = 0;
    bool operator==(const SMSMessengerNoVeskIdState &) const = default;
};

// A failure as the SMS chat shows it: the English text (its translation key) and whether a link
// to support follows it.
struct SmsChatError {
    QString text;
    bool withSupportLink = false;
    bool operator==(const SmsChatError &) const = default;
};

struct SMSMessengerDialogChatErrorState {
    SmsChatError error;
    bool operator==(const SMSMessengerDialogChatErrorState &) const = default;
};

struct SMSMessengerDialogChatCloseState {
    bool operator==(const SMSMessengerDialogChatCloseState &) const = default;
};

using SMSMessengerDialogChatState =
    std::variant<SMSMessengerDialogChatLoadingState, SMSMessengerIsEnabledState, SMSMessengerDialogChatLoadedState,
                 SMSMessengerNoVeskIdState, SMSMessengerDialogChatErrorState, SMSMessengerDialogChatCloseState>;

} // namespace merrow
