/*
 * Passes messenger calls on to the API provider in the name of the stored user. Except for the SMS
 * integration check, each call first looks up the user's messenger id and then awaits the
 * provider, whose result or exception goes straight back to the caller. The id is not kept between
 * calls, so a change of user takes effect with the next one.
 */
#include "repositories/messenger_api_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

namespace merrow {

// A logic_error, not a runtime_error, because the missing id is a broken precondition of the
// caller rather than a failed request.
MessengerIdNotFound::MessengerIdNotFound()
    : std::logic_error("the signed-in user has no messenger id: check for one before calling the messenger")
{}

MessengerAPIRepository::MessengerAPIRepository(UserDataProvider &users, std::unique_ptr<MessengerAPIDataProvider> api)
    : m_users(users), m_api(std::move(api))
{}

MessengerAPIRepository::~MessengerAPIRepository() = default;

QString MessengerAPIRepository::getVeskId()
{
    log().d(QStringLiteral("MessengerAPIRepository:_getVeskId"));
    const std::optional<User> user = m_users.getUser();
    // No user, no id and an empty id are one case, so the caller gets either a non-empty id or the
    // exception.
    if (!user || !user->veskId || user->veskId->isEmpty()) {
        const MessengerIdNotFound error;
        log().e(QStringLiteral("MessengerAPIRepository:_getVeskId"), QString::fromUtf8(error.what()));
        throw error;
    }
    return *user->veskId;
}

QCoro::Task<std::vector<MessengerDialog>> MessengerAPIRepository::getOpenedDialogsByManager()
{
    log().d(QStringLiteral("MessengerAPIRepository:getOpenedDialogsByManager"));
    // getVeskId() is evaluated as an argument, before the provider is entered, so without an id no
    // request starts and awaiting the task rethrows the error. The temporary string lives until
    // the whole co_await expression ends, so it outlasts the request.
    co_return co_await m_api->getOpenedDialogsByManager(getVeskId());
}

QCoro::Task<int> MessengerAPIRepository::getDialogsWithoutManager()
{
    log().d(QStringLiteral("MessengerAPIRepository:getDialogsWithoutManager"));
    co_return co_await m_api->getDialogsWithoutManager(getVeskId());
}

QCoro::Task<QString> MessengerAPIRepository::assignFreeDialogToManager()
{
    log().d(QStringLiteral("MessengerAPIRepository:assignFreeDialogToManager"));
    co_return co_await m_api->assignFreeDialogToManager(getVeskId());
}

// `dialogId` is taken by value: the coroutine keeps its own copy while suspended, whereas a
// reference could outlive the caller's string.
QCoro::Task<MessengerDialogChat> MessengerAPIRepository::getOpenedDialog(QString dialogId)
{
    log().d(QStringLiteral("MessengerAPIRepository:getOpenedDialog"));
    co_return co_await m_api->getOpenedDialog(getVeskId(), dialogId);
}

QCoro::Task<bool> MessengerAPIRepository::closeDialog(QString dialogId)
{
    log().d(QStringLiteral("MessengerAPIRepository:closeDialog"));
    co_return co_await m_api->closeDialog(getVeskId(), dialogId);
}

QCoro::Task<std::optional<MessengerHistoryDialogChat>> MessengerAPIRepository::getOpenedDialogHistory(QString clientId,
                                                                                                      QString dialogId)
{
    log().d(QStringLiteral("MessengerAPIRepository:getOpenedDialogHistory"));
    co_return co_await m_api->getHistoryDialogsByClientId(getVeskId(), clientId, dialogId);
}

QCoro::Task<bool> MessengerAPIRepository::sendMessage(QString dialogId, QString text)
{
    log().d(QStringLiteral("MessengerAPIRepository:sendMessage"));
    co_return co_await m_api->sendMessage(getVeskId(), dialogId, text);
}

QCoro::Task<bool> MessengerAPIRepository::requestPhoneNumber(QString dialogId, QString text)
{
    log().d(QStringLiteral("MessengerAPIRepository:requestPhoneNumber"));
    co_return co_await m_api->requestPhoneNumber(getVeskId(), dialogId, text);
}

QCoro::Task<QString> MessengerAPIRepository::initiateSmsDialog(long long projectId, QString from, QString to,
                                                               QString text)
{
    log().d(QStringLiteral("MessengerAPIRepository:initiateSmsDialog"));
    // The project id comes before the messenger id here and in getNumbersForSms(), unlike in the
    // dialog calls.
    co_return co_await m_api->initiateSmsDialog(projectId, getVeskId(), from, to, text);
}

QCoro::Task<QStringList> MessengerAPIRepository::getNumbersForSms(long long projectId)
{
    log().d(QStringLiteral("MessengerAPIRepository:getNumbersForSms"));
    co_return co_await m_api->getNumbersForSms(projectId, getVeskId());
}

QCoro::Task<bool> MessengerAPIRepository::checkSMSMessengerIsEnabled(long long projectId)
{
    log().d(QStringLiteral("MessengerAPIRepository:checkSMSMessengerIsEnabled"));
    // No id is looked up, so a user without one does not make this call throw MessengerIdNotFound.
    co_return co_await m_api->checkSMSMessengerIsEnabled(projectId);
}

} // namespace merrow
