#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"

#include <QString>

#include <vector>

namespace merrow {

// The full chat of an open dialog.
struct MessengerDialogChat {
    QString id;                                       // "dialog_id"
    std::vector<MessengerDialogChatMessage> messages; // server order, system messages removed
    QString client;                                   // "client": the client's display name
    QString clientId;                                 // "clientId": used to fetch earlier dialogs
    QString fio;                                      // "fio"
    QString phone;                                    // "phone": empty when the service does not know it
    QString smsNumber;                                // "smsNumber": the project number of an SMS dialog, or ""
    bool showHistoryButton = false;                   // earlier closed dialogs of this client exist

    // Every field but smsNumber.
    bool operator==(const MessengerDialogChat &other) const;

    // Required: the five texts, "messages" and "showHistoryButton"; "smsNumber" a text when present.
    static MessengerDialogChat fromJson(const Json &json);
};

// An earlier, closed dialog of the same client.
struct MessengerHistoryDialogChat {
    QString id;                                       // "id"
    QString externalChatId;                           // "external_chat_id"
    std::vector<MessengerDialogChatMessage> messages; // as in MessengerDialogChat

    bool operator==(const MessengerHistoryDialogChat &) const = default;

    static MessengerHistoryDialogChat fromJson(const Json &json);
};

} // namespace merrow
