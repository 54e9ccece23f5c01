#pragma once

#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace merrow {

class MessengerAPIDataProvider;
class UserDataProvider;

// The signed-in user has no messenger id (or nobody is signed in): a messenger call was made that
// the caller should have ruled out. Thrown before anything is sent.
class MessengerIdNotFound : public std::logic_error {
public:
    MessengerIdNotFound();
};

// The messenger service for the signed-in manager: every call but the integration check is made
// as the stored user's messenger id (`veskId`), read afresh for each call. The provider's
// failures reach the caller unchanged; nothing is cached.
class MessengerAPIRepository {
public:
    MessengerAPIRepository(UserDataProvider &users, std::unique_ptr<MessengerAPIDataProvider> api);
    ~MessengerAPIRepository();

    // The open dialogs, the last of the server's list first.
    QCoro::Task<std::vector<MessengerDialog>> getOpenedDialogsByManager();
    QCoro::Task<int> getDialogsWithoutManager();
    QCoro::Task<QString> assignFreeDialogToManager();
    QCoro::Task<MessengerDialogChat> getOpenedDialog(QString dialogId);
    QCoro::Task<bool> closeDialog(QString dialogId);
    // The client's closed dialog before `dialogId`, or none.
    QCoro::Task<std::optional<MessengerHistoryDialogChat>> getOpenedDialogHistory(QString clientId, QString dialogId);
    QCoro::Task<bool> sendMessage(QString dialogId, QString text);
    QCoro::Task<bool> requestPhoneNumber(QString dialogId, QString text);
    QCoro::Task<QString> initiateSmsDialog(long long projectId, QString from, QString to, QString text);
    QCoro::Task<QStringList> getNumbersForSms(long long projectId);
    QCoro::Task<bool> checkSMSMessengerIsEnabled(long long projectId);

private:
    // The stored user's messenger id; throws MessengerIdNotFound without one.
    QString getVeskId();

    UserDataProvider &m_users;
    std::unique_ptr<MessengerAPIDataProvider> m_api;
};

} // namespace merrow
