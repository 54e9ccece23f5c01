/*
 * Keeps the CRM access in the stored user valid and loads the contacts with it. A contacts load
 * goes through refreshUser(), which returns the stored user as it is or runs getAccess() and reads
 * the store again. The user store is the shared state: getAccess() writes the new access there.
 * Since the login suspends, whatever was read before it must be read again before the user is
 * written back.
 */
#include "repositories/mini_crm_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <algorithm>
#include <stdexcept>

namespace merrow {

namespace {

User storedUser(UserDataProvider &users)
{
    std::optional<User> user = users.getUser();
    if (!user)
        throw std::runtime_error("no signed-in user is stored");
    return std::move(*user);
}

} // namespace

MiniCrmRepository::MiniCrmRepository(UserDataProvider &users, std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
                                     SettingsDataProvider &settings)
    : m_users(users), m_miniCrm(std::move(miniCrm)), m_settings(settings)
{}

MiniCrmRepository::~MiniCrmRepository() = default;

QCoro::Task<User> MiniCrmRepository::refreshUser()
{
    log().d(QStringLiteral("MiniCrmRepository:refreshUser"));
    User user = storedUser(m_users);
    // The null check comes first, as a user without any access has no expiry to ask about. The
    // time is taken from the provider's date environment.
    if (!user.miniCrmAccess || user.miniCrmAccess->needsRenewal(m_miniCrm->dateEnv().now()))
        co_return co_await refreshAccess();
    co_return user;
}

QCoro::Task<User> MiniCrmRepository::refreshAccess()
{
    log().d(QStringLiteral("MiniCrmRepository:refreshAccess"));
    co_await getAccess();
    co_return storedUser(m_users);
}

QCoro::Task<MiniCrmAccess> MiniCrmRepository::getAccess()
{
    log().d(QStringLiteral("MiniCrmRepository:getAccess"));
    const User before = storedUser(m_users);
    // Checked before the login, so that no login starts when its result could not be stored; the
    // settings are read again afterwards.
    if (!m_settings.getSettings())
        throw std::runtime_error("no settings are stored");
    if (!before.apiToken)
        throw std::runtime_error("the signed-in user has no API token for the mini CRM");

    MiniCrmAccess access = co_await m_miniCrm->getAccess(QString::number(before.userId), *before.apiToken);

    // The store as it is now: the manager may have signed out or changed account meanwhile.
    const std::optional<User> user = m_users.getUser();
    // Both ids must match. With id 7 and userId 70 before the login, finding id 7 and userId 71
    // now throws, and the new access is dropped instead of landing in another user.
    if (!user || user->id != before.id || user->userId != before.userId)
        throw std::runtime_error("the signed-in user changed while the mini-CRM access was renewed");
    const std::optional<Settings> settings = m_settings.getSettings();
    if (!settings)
        throw std::runtime_error("no settings are stored");
    // A reference into the local `settings`, which must stay alive until fromAccount() has read
    // `*account`.
    const auto &accounts = settings->accountsSettings.accounts;
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const Account &candidate) { return candidate.id == user->id; });
    if (account == accounts.end())
        throw std::runtime_error("the signed-in user's account is not in the stored settings");

    // The account comes from the settings, while the fields named here are carried over from the
    // user just read; one left out of this list would not be passed on. Nothing suspends between
    // that read and this write, so no other coroutine on this thread can change the store in
    // between.
    m_users.setUser(User::fromAccount(*account,
                                      {.appStatus = user->appStatus,
                                       .username = user->username,
                                       .password = user->password,
                                       .qelPassword = user->qelPassword,
                                       .qelSip = user->qelSip,
                                       .dndUntil = user->dndUntil,
                                       .apiToken = user->apiToken,
                                       .crmIntegrationExists = user->crmIntegrationExists,
                                       .miniCrmAccess = access}));
    co_return access;
}

QCoro::Task<ClientsData> MiniCrmRepository::getClientsListOrEmpty()
{
    log().d(QStringLiteral("MiniCrmRepository:getClientsListOrEmpty"));
    // Declared outside the try because the request below needs it; it holds a value there, as the
    // catch block returns.
    std::optional<User> user;
    try {
        user = co_await refreshUser();
    } catch (...) {
        log().e(QStringLiteral("MiniCrmRepository:getClientsListOrEmpty: the access could not be renewed"),
                std::current_exception());
        co_return ClientsData{};
    }
    co_return co_await m_miniCrm->getClientsList(*user);
}

} // namespace merrow
