#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"

#include <QString>

#include <vector>

namespace merrow {

// A chat update pushed by the messenger channel ("message_from_vesk"): the dialog that changed,
// its messages and the client's display name.
struct MessengerWSSDialogChat {
    QString id;                                       // "dialog_id"
    std::vector<MessengerDialogChatMessage> messages; // server order, system messages removed
    QString client;                                   // "client"

    // Whether the newest message (the last one) was written by the client; false without messages.
    bool isLastMessageFromClient() const;

    bool operator==(const MessengerWSSDialogChat &) const = default;

    // "dialog_id" and "client" texts and "messages" a list of message objects, all required;
    // throws JsonReadError otherwise (one bad message rejects the whole update).
    static MessengerWSSDialogChat fromJson(const Json &json);
};

} // namespace merrow
