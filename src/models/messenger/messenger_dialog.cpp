#include "models/messenger/messenger_dialog.h"

namespace merrow {

const QStringList &smsIntegrationNames()
{
    static const QStringList names = {QStringLiteral("telnyx"), QStringLiteral("peoplefone"), QStringLiteral("didww")};
    return names;
}

bool isSmsIntegration(const QString &integrationName)
{
    return smsIntegrationNames().contains(integrationName, Qt::CaseSensitive);
}

MessengerDialog MessengerDialog::fromJson(const Json &json)
{
    json_read::object(json, "MessengerDialog");
    MessengerDialog dialog;
    dialog.id = json_read::text(json, "id");
    dialog.externalChatId = json_read::text(json, "external_chat_id");
    dialog.userName = json_read::text(json, "userName");
    dialog.integrationName = json_read::text(json, "integrationName");
    dialog.googleClientId = json_read::text(json, "googleClientId");
    dialog.fio = json_read::text(json, "fio");
    dialog.phone = json_read::text(json, "phone");
    dialog.lastMessage = messageTextFromJson(json, "lastMessage");
    dialog.direction = directionFromJson(json);
    return dialog;
}

} // namespace merrow
