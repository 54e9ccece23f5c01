#pragma once

#include "core/json_read.h"
#include "models/messenger/messenger_wss_dialog_chat.h"

#include <QString>

#include <functional>

namespace merrow {

// Callbacks for the events of the notification channel; a listener fills only those it needs.
struct NotificationWSSListener {
    std::function<void()> onNewDialog;    // "new_dialog_vesk"
    std::function<void()> onDialogTaken;  // "dialog_taken_vesk"
    std::function<void()> onDialogClosed; // "dialog_closed_vesk"
    std::function<void(const QString &clientId, const QString &caller, const QString &to)> onCall; // "call"
    std::function<void(const QString &to, const QString &from)> onOutboundCall;                    // "outboundCall"
    std::function<void(const QString &clientId)> onLive;                                           // "live"
    std::function<void(const QString &caller, const Json &text)> onCrmData;                        // "crmData"
    std::function<void(const QString &caller, const QString &originClid)> onTransferCall;          // "transferCall"
};

// The callback for the one event of the messenger channel.
struct MessengerChatWSSListener {
    std::function<void(const MessengerWSSDialogChat &chat)> onMessage; // "message_from_vesk"
};

} // namespace merrow
