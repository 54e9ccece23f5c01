#pragma once

#include "support/fake_service.h"
#include "support/fake_sign_in.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace merrow::test {

// One message of a fake dialog.
struct FakeChatMessage {
    long long id = 0;
    std::optional<QString> text; // none: a message without text (a picture, a sticker)
    bool system = false;
    bool fromManager = false;
    QDateTime at; // UTC
};

// One dialog of the fake messenger service.
struct FakeChatDialog {
    QString id;
    QString externalChatId;
    QString userName;
    QString integrationName;
    QString googleClientId;
    QString fio;
    QString phone;
    QString clientId;
    QString smsNumber; // the project number of an SMS dialog; empty for the other channels
    std::vector<FakeChatMessage> messages;
};

// The fake messenger's data: the queue, the manager's open dialogs (in the service's order) and the
// closed ones, the project's SMS numbers and its integrations.
struct FakeMessengerData {
    long long projectId = 0;
    QString veskId;
    std::vector<FakeChatDialog> queue;
    std::vector<FakeChatDialog> opened;
    std::vector<FakeChatDialog> closed;
    QStringList smsNumbers;
    FakeJson integrations = FakeJson::array();

    // The demo for the first project of `manager` that has a messenger id (project 101 of the
    // default manager), with message times counted back from `now`: two dialogs in the queue
    // (Telegram, Viber), three open ones (Telegram with a closed dialog before it, WhatsApp, an SMS
    // dialog over "didww"), two SMS numbers, and the SMS integration "didww" enabled.
    static FakeMessengerData demo(const FakeManager &manager, const QDateTime &now);
};

// Scripts the messenger service over `data` (copied; the methods change the copy as the real
// service would: taking a dialog from the queue, closing it, sending messages, starting SMS
// dialogs): on "/vesk/rpc" "getOpenedDialogsByManager", "getDialogsWithOutManager",
// "assignFreeDialogToManager", "getOpennedDialog", "closeDialog", "getHistoryDialogsByClientId",
// "sendMessage", "requestPhoneNumber", "initiateNewSmsDialogByManager", "getActiveIntegrations";
// on "/jyx" "getNumbersForSms". An unknown manager id gets "Manager not found", an unknown dialog
// "Dialog not found", a client without an earlier closed dialog "Closed dialog not found".
void scriptMessenger(FakeService &service, FakeMessengerData data);
// The demo data of `manager`, with message times counted back from the current time.
void scriptMessenger(FakeService &service, const FakeManager &manager = {});

} // namespace merrow::test
