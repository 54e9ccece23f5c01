#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace merrow {

// The messenger service: JSON-RPC 2.0 with the request id "999" on "/vesk/rpc" (the SMS numbers on
// "/jyx"). `managerId` is the manager's messenger id, `projectId` the account (project) id, sent as
// a JSON number. Every failure is logged and thrown with the classified text: MessageException
// (text "Exception: " + message) for the dialog calls, ExtendedException (the bare message, which
// the SMS error table matches) for sending and the SMS calls. Nothing is retried or cached.
class MessengerAPIDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    static constexpr const char *requestId = "999";

    // The manager's open dialogs, the last of the server's list first.
    QCoro::Task<std::vector<MessengerDialog>> getOpenedDialogsByManager(QString managerId);
    // How many dialogs wait in the queue.
    QCoro::Task<int> getDialogsWithoutManager(QString managerId);
    // Takes a dialog from the queue; its id.
    QCoro::Task<QString> assignFreeDialogToManager(QString managerId);
    QCoro::Task<MessengerDialogChat> getOpenedDialog(QString managerId, QString dialogId);
    QCoro::Task<bool> closeDialog(QString managerId, QString dialogId);
    // The client's closed dialog before `dialogId`; none when the service has no such dialog.
    QCoro::Task<std::optional<MessengerHistoryDialogChat>>
    getHistoryDialogsByClientId(QString managerId, QString clientId, QString dialogId);
    QCoro::Task<bool> sendMessage(QString managerId, QString dialogId, QString msg);
    // Sends `text`, the message that asks the client for a phone number.
    QCoro::Task<bool> requestPhoneNumber(QString managerId, QString dialogId, QString text);
    // Starts an SMS dialog from the project number `from` to `to`; the new dialog's id.
    QCoro::Task<QString> initiateSmsDialog(long long projectId, QString managerId, QString from, QString to,
                                           QString text);
    // The project's numbers that can send SMS, in the server's order.
    QCoro::Task<QStringList> getNumbersForSms(long long projectId, QString managerId);
    // Whether an SMS provider's integration is enabled for the project.
    QCoro::Task<bool> checkSMSMessengerIsEnabled(long long projectId);

private:
    enum class FailureKind { plain, extended };

    // Posts `method` with `params` to `path` and gives the reply to `read`; a failure anywhere is
    // logged under "MessengerAPIDataProvider:" + `name` and thrown as `failure` says.
    template <class T, class Read>
    QCoro::Task<T> rpc(QString name, FailureKind failure, QString path, QString method, Json params, Read read);
    // The reply's "result"; a server error is thrown as ErrorResponse.
    static const Json &result(const Json &reply);
};

} // namespace merrow
