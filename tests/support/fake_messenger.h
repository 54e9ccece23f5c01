#pragma once

#include "support/fake_service.h"
#include "support/fake_sign_in.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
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

struct FakeMessengerState;

// What happens on the client's side of the scripted messenger, which the manager's calls then see.
class FakeMessengerClients {
public:
    explicit FakeMessengerClients(std::shared_ptr<FakeMessengerState> state) : m_state(std::move(state)) {}

    // The manager's messenger id: the messenger channel's id.
    QString veskId() const;
    // The client of the open or queued dialog `dialogId` writes `text`: the dialog's update as the
    // messenger channel pushes it ("message_from_vesk": "dialog_id", "messages", "client"), or none
    // when there is no such dialog.
    std::optional<FakeJson> clientWrites(const QString &dialogId, const QString &text);

private:
    std::shared_ptr<FakeMessengerState> m_state;
};

// Scripts the messenger service over `data` (copied; the methods change the copy as the real
// service would: taking a dialog from the queue, closing it, sending messages, starting SMS
// dialogs): on "/vesk/rpc" "getOpenedDialogsByManager", "getDialogsWithOutManager",
// "assignFreeDialogToManager", "getOpennedDialog", "closeDialog", "getHistoryDialogsByClientId",
// "sendMessage", "requestPhoneNumber", "initiateNewSmsDialogByManager", "getActiveIntegrations";
// on "/jyx" "getNumbersForSms". An unknown manager id gets "Manager not found", an unknown dialog
// "Dialog not found", a client without an earlier closed dialog "Closed dialog not found".
// "dialog_id" and the clients' messages come from the returned FakeMessengerClients.
FakeMessengerClients scriptMessenger(FakeService &service, FakeMessengerData data);
// The demo data of `manager`, with message times counted back from the current time.
FakeMessengerClients scriptMessenger(FakeService &service, const FakeManager &manager = {});

} // namespace merrow::test
