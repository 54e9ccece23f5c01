#pragma once

#include "models/messenger/chat_message.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace merrow {

// Initial state; also while the dialog is being closed.
struct MessengerDialogChatLoadingState {
    bool operator==(const MessengerDialogChatLoadingState &) const = default;
};

// The open dialog with the earlier closed dialogs fetched so far.
struct MessengerDialogChatLoadedState {
    // The dialog before which the next history request looks; empty once there is none.
    QString previousDialogId;
    ChatUser manager;
    ChatUser client;
    MessengerDialogChat dialog;
    std::vector<MessengerHistoryDialogChat> history; // in the order fetched, each earlier
    int sent = 0; // messages the service has taken so far: the screen then clears its input

    std::vector<ChatMessage> getChatViewMessages() const
    {
        return chatViewMessages(&dialog, history, manager, client);
    }
    bool operator==(const MessengerDialogChatLoadedState &) const = default;
};

struct MessengerDialogChatErrorState {
    QString message;
    bool operator==(const MessengerDialogChatErrorState &) const = default;
};

// The dialog was closed on the service.
struct MessengerDialogChatCloseState {
    bool operator==(const MessengerDialogChatCloseState &) const = default;
};

using MessengerDialogChatState = std::variant<MessengerDialogChatLoadingState, MessengerDialogChatLoadedState,
                                              MessengerDialogChatErrorState, MessengerDialogChatCloseState>;

} // namespace merrow
