/*
 * Runs the messenger's dialog and SMS requests through one template, rpc(). A public call supplies
 * the log name, the failure type, the path, the server's method, the params and a reader; rpc()
 * posts the request and hands the whole reply to that reader. Readers normally go through
 * result(), which raises an error reply before the value is looked at, and then check the value's
 * type. The history call is the exception, as it inspects the error itself first.
 */
#include "data_providers/api_data_providers/messenger_api_data_provider.h"

#include "api/api_exception.h"

#include <algorithm>
#include <limits>

namespace merrow {

namespace {

// Default path of the calls below; getNumbersForSms() passes a different one.
const QString rpcPath = QStringLiteral("/vesk/rpc");

bool readBoolean(const Json &result)
{
    // Checked by hand so that a wrong type is reported as a JsonReadError and not as the JSON
    // library's own exception. A number or a text such as "true" is refused, not converted.
    if (!result.is_boolean())
        throw JsonReadError(JsonReadError::Kind::wrongType, "result");
    return result.get<bool>();
}

// Returns the same reference after the check, so the list is valid only while the reply it belongs
// to exists.
const Json &readList(const Json &result)
{
    if (!result.is_array())
        throw JsonReadError(JsonReadError::Kind::wrongType, "result");
    return result;
}

QString readDialogId(const Json &result)
{
    return json_read::text(json_read::object(result, "result"), "dialogId");
}

} // namespace

// The returned reference points into the reply, so use it only while the reply is alive. The error
// check comes first, which lets a reader that calls this assume there was no error reply.
const Json &MessengerAPIDataProvider::result(const Json &reply)
{
    throwIfErrorReply(reply);
    return json_read::field(reply, "result");
}

// The name serves the log and the method goes to the server; they are separate because some
// differ. The reader runs after the reply has arrived and inside the body given to call(), so what
// it throws is converted to the chosen exception type just like a transport failure.
template <class T, class Read>
QCoro::Task<T> MessengerAPIDataProvider::rpc(QString name, FailureKind failure, QString path, QString method,
                                             Json params, Read read)
{
    return call(
        QStringLiteral("MessengerAPIDataProvider:") + name,
        [this, path, method, params, read]() -> QCoro::Task<T> {
            // The reply is a local of the coroutine and lives until the reader has returned.
            // Readers must return values that do not refer into it.
            const Json reply = co_await client().post(url(path), ApiClient::rpc2Request(method, params, requestId));
            co_return read(reply);
        },
        {.thrown = failure == FailureKind::extended ? &thrownAs<ExtendedException> : &thrownAs<MessageException>});
}

QCoro::Task<std::vector<MessengerDialog>> MessengerAPIDataProvider::getOpenedDialogsByManager(QString managerId)
{
    return rpc<std::vector<MessengerDialog>>(QStringLiteral("getOpenedDialogsByManager"), FailureKind::plain, rpcPath,
                                             QStringLiteral("getOpenedDialogsByManager"),
                                             Json{{"managerId", toStd(managerId)}}, [](const Json &reply) {
                                                 std::vector<MessengerDialog> dialogs;
                                                 for (const Json &item : readList(result(reply)))
                                                     dialogs.push_back(MessengerDialog::fromJson(item));
                                                 // The server's order is turned round: dialogs
                                                 // received as 1, 2, 3 are returned as 3, 2, 1.
                                                 std::reverse(dialogs.begin(), dialogs.end());
                                                 return dialogs;
                                             });
}

QCoro::Task<int> MessengerAPIDataProvider::getDialogsWithoutManager(QString managerId)
{
    // The method sent is spelled "getDialogsWithOutManager", unlike the name in the log. The
    // spelling is part of the request, so the two must not be unified.
    return rpc<int>(QStringLiteral("getDialogsWithoutManager"), FailureKind::plain, rpcPath,
                    QStringLiteral("getDialogsWithOutManager"), Json{{"managerId", toStd(managerId)}},
                    [](const Json &reply) {
                        const Json &value = result(reply);
                        // A number written with a fraction, such as 3.0, is not an integer here
                        // and is refused.
                        if (!value.is_number_integer())
                            throw JsonReadError(JsonReadError::Kind::wrongType, "result");
                        const auto count = value.get<long long>();
                        // Checked in the wider type before narrowing: 2147483647 is accepted,
                        // while -1 and 2147483648 fail instead of turning into a different int.
                        if (count < 0 || count > std::numeric_limits<int>::max())
                            throw ReplyShapeError("the queue size is out of range");
                        return static_cast<int>(count);
                    });
}

QCoro::Task<QString> MessengerAPIDataProvider::assignFreeDialogToManager(QString managerId)
{
    return rpc<QString>(QStringLiteral("assignFreeDialogToManager"), FailureKind::plain, rpcPath,
                        QStringLiteral("assignFreeDialogToManager"), Json{{"managerId", toStd(managerId)}},
                        [](const Json &reply) { return readDialogId(result(reply)); });
}

QCoro::Task<MessengerDialogChat> MessengerAPIDataProvider::getOpenedDialog(QString managerId, QString dialogId)
{
    // The method sent is "getOpennedDialog", with a double n; altering it would ask the server for
    // another method.
    return rpc<MessengerDialogChat>(
        QStringLiteral("getOpenedDialog"), FailureKind::plain, rpcPath, QStringLiteral("getOpennedDialog"),
        Json{{"managerId", toStd(managerId)}, {"dialogId", toStd(dialogId)}, {"showHistoryButton", true}},
        [](const Json &reply) { return MessengerDialogChat::fromJson(result(reply)); });
}

QCoro::Task<bool> MessengerAPIDataProvider::closeDialog(QString managerId, QString dialogId)
{
    return rpc<bool>(QStringLiteral("closeDialog"), FailureKind::plain, rpcPath, QStringLiteral("closeDialog"),
                     Json{{"managerId", toStd(managerId)}, {"dialogId", toStd(dialogId)}},
                     [](const Json &reply) { return readBoolean(result(reply)); });
}

QCoro::Task<std::optional<MessengerHistoryDialogChat>>
MessengerAPIDataProvider::getHistoryDialogsByClientId(QString managerId, QString clientId, QString dialogId)
{
    return rpc<std::optional<MessengerHistoryDialogChat>>(
        QStringLiteral("getHistoryDialogsByClientId"), FailureKind::plain, rpcPath,
        QStringLiteral("getHistoryDialogsByClientId"),
        Json{{"managerId", toStd(managerId)}, {"clientId", toStd(clientId)}, {"dialogId", toStd(dialogId)}},
        [](const Json &reply) -> std::optional<MessengerHistoryDialogChat> {
            // The service answers "no earlier dialog" with this error.
            auto error = reply.find("error");
            // Must run before result(), which would throw for this reply. The types are tested
            // step by step, so an error of another shape is not misread and goes on to the normal
            // error handling.
            if (error != reply.end() && error->is_object()) {
                auto message = error->find("message");
                // The text is compared exactly. If the server words it differently, the call fails
                // with an error instead of returning nullopt.
                if (message != error->end() && message->is_string()
                    && message->get<std::string>() == "Closed dialog not found")
                    return std::nullopt;
            }
            return MessengerHistoryDialogChat::fromJson(result(reply));
        });
}

QCoro::Task<bool> MessengerAPIDataProvider::sendMessage(QString managerId, QString dialogId, QString msg)
{
    // Uses the extended failure kind, so callers get an ExtendedException here, where
    // closeDialog() gives a MessageException.
    return rpc<bool>(QStringLiteral("sendMessage"), FailureKind::extended, rpcPath, QStringLiteral("sendMessage"),
                     Json{{"managerId", toStd(managerId)}, {"dialogId", toStd(dialogId)}, {"msg", toStd(msg)}},
                     [](const Json &reply) { return readBoolean(result(reply)); });
}

QCoro::Task<bool> MessengerAPIDataProvider::requestPhoneNumber(QString managerId, QString dialogId, QString text)
{
    return rpc<bool>(QStringLiteral("requestPhoneNumber"), FailureKind::extended, rpcPath,
                     QStringLiteral("requestPhoneNumber"),
                     Json{{"managerId", toStd(managerId)}, {"dialogId", toStd(dialogId)}, {"text", toStd(text)}},
                     [](const Json &reply) { return readBoolean(result(reply)); });
}

QCoro::Task<QString> MessengerAPIDataProvider::initiateSmsDialog(long long projectId, QString managerId, QString from,
                                                                 QString to, QString text)
{
    // The log name and the server's method differ here as well. The value returned is the
    // "dialogId" from the reply.
    return rpc<QString>(QStringLiteral("initiateSmsDialog"), FailureKind::extended, rpcPath,
                        QStringLiteral("initiateNewSmsDialogByManager"),
                        Json{{"projectId", projectId},
                             {"managerId", toStd(managerId)},
                             {"from", toStd(from)},
                             {"to", toStd(to)},
                             {"text", toStd(text)}},
                        [](const Json &reply) { return readDialogId(result(reply)); });
}

QCoro::Task<QStringList> MessengerAPIDataProvider::getNumbersForSms(long long projectId, QString managerId)
{
    return rpc<QStringList>(QStringLiteral("getNumbersForSms"), FailureKind::extended, QStringLiteral("/jyx"),
                            QStringLiteral("getNumbersForSms"),
                            Json{{"projectId", projectId}, {"managerId", toStd(managerId)}}, [](const Json &reply) {
                                QStringList numbers;
                                // The server's order and any duplicates are kept. An item that is
                                // not an object or lacks a readable "n_alias" fails the whole
                                // call, so no partial list is returned.
                                for (const Json &item : readList(result(reply)))
                                    numbers << json_read::text(json_read::object(item, "result"), "n_alias");
                                return numbers;
                            });
}

QCoro::Task<bool> MessengerAPIDataProvider::checkSMSMessengerIsEnabled(long long projectId)
{
    return rpc<bool>(QStringLiteral("checkSMSMessengerIsEnabled"), FailureKind::extended, rpcPath,
                     QStringLiteral("getActiveIntegrations"), Json{{"projectId", projectId}}, [](const Json &reply) {
                         bool enabled = false;
                         // Every element is read, so a malformed list fails whatever its order.
                         for (const Json &item : readList(result(reply))) {
                             // Called only for its check; the returned value is not needed.
                             json_read::object(item, "result");
                             const QString name = json_read::text(item, "integrationName");
                             const bool isEnabled = json_read::boolean(item, "isEnabled");
                             // Once true, it stays true. An SMS integration that is off followed
                             // by one that is on gives true, while an enabled integration of
                             // another kind does not count.
                             enabled = enabled || (isEnabled && isSmsIntegration(name));
                         }
                         // An empty list gives false, not a failure.
                         return enabled;
                     });
}

} // namespace merrow
