#pragma once

#include "models/messenger/messenger_dialog_chat_message.h"

#include <QString>
#include <QStringList>

namespace merrow {

// The outside SMS providers among the messenger's integrations ("telnyx", "peoplefone", "didww").
const QStringList &smsIntegrationNames();
// Whether `integrationName` is one of them (exact, case-sensitive).
bool isSmsIntegration(const QString &integrationName);

// One dialog of the manager's list.
struct MessengerDialog {
    QString id;              // "id"
    QString externalChatId;  // "external_chat_id": the chat's id in the messaging channel
    QString userName;        // "userName": the client's name as the channel shows it
    QString integrationName; // "integrationName": the messaging channel or SMS provider
    QString googleClientId;  // "googleClientId": the client's web-analytics id
    QString fio;             // "fio": the client's full name
    QString phone;           // "phone": may be empty
    QString lastMessage;     // "lastMessage"; noTextMessage when missing, null or empty
    MessengerDialogChatMessageDirection direction = MessengerDialogChatMessageDirection::fromClient;

    bool isSmsMessengerDialog() const { return isSmsIntegration(integrationName); }

    bool operator==(const MessengerDialog &) const = default;

    // The seven texts are required; "lastMessage" a text when present.
    static MessengerDialog fromJson(const Json &json);
};

} // namespace merrow
