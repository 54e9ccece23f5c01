#include "repositories/authentication_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "platform/window_control.h"

#include <algorithm>
#include <stdexcept>

namespace merrow {

namespace {

const Account *findAccount(const std::vector<Account> &accounts, long long id)
{
    auto it = std::find_if(accounts.begin(), accounts.end(), [id](const Account &a) { return a.id == id; });
    return it == accounts.end() ? nullptr : &*it;
}

} // namespace

AuthenticationRepository::AuthenticationRepository(std::unique_ptr<AuthenticationAPIDataProvider> api,
                                                   SettingsDataProvider &settings, UserDataProvider &users,
                                                   WindowControl *window)
    : m_api(std::move(api)), m_settings(settings), m_users(users), m_window(window)
{}

AuthenticationRepository::~AuthenticationRepository()
{
    // A re-validation still waiting resumes (cancelled) while the provider goes: it must find us gone.
    *m_alive = false;
    m_listener = nullptr;
}

Subscription AuthenticationRepository::checkUser(std::function<void(AuthenticationStatus)> listener)
{
    log().d(QStringLiteral("AuthenticationRepository:checkUser"));
    if (m_listened)
        throw std::logic_error("the authentication status channel can be listened to once");
    m_listened = true;
    m_listener = std::move(listener);

    // The stored user's status comes first; what was published before waits behind it.
    m_holding = true;
    if (m_users.getUser()) {
        if (m_listener && !m_closed)
            m_listener(AuthenticationStatus::authenticated);
    } else {
        log().d(QStringLiteral("AuthenticationRepository:status logout null"));
        logout();
    }
    m_holding = false;
    while (!m_held.empty() && m_listener) {
        const AuthenticationStatus next = m_held.front();
        m_held.pop_front();
        m_listener(next);
    }

    // A re-validation in flight keeps the flag itself alive: the release also checks its value.
    return Subscription(m_alive, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (const auto lock = alive.lock(); lock && *lock) {
            m_listener = nullptr;
            m_held.clear();
        }
    });
}

void AuthenticationRepository::publish(AuthenticationStatus status)
{
    if (m_closed)
        return;
    if (m_listener && !m_holding)
        m_listener(status);
    else if (!m_listened || m_holding)
        m_held.push_back(status);
    // A cancelled listener hears nothing more.
}

QCoro::Task<std::vector<Account>> AuthenticationRepository::login(QString username, QString password)
{
    log().d(QStringLiteral("AuthenticationRepository:login"));
    std::vector<Account> accounts = co_await m_api->login(std::move(username), std::move(password));
    m_settings.setDefaultSettings();
    co_return accounts;
}

QCoro::Task<QString> AuthenticationRepository::authSips(QString username, QString password, QStringList sips)
{
    log().d(QStringLiteral("AuthenticationRepository:authSips"));
    co_return co_await m_api->authSips(std::move(username), std::move(password), std::move(sips));
}

void AuthenticationRepository::authorization(const User &user, const std::vector<Account> &accounts)
{
    log().d(QStringLiteral("AuthenticationRepository:authorization"));
    const Account *account = findAccount(accounts, user.id);
    if (!account)
        throw std::runtime_error("no account with the chosen project id");
    ++m_session;
    if (account->settings)
        m_settings.setSettings(*account->settings);
    setAccountsInSettings(accounts);
    m_users.setUser(user);
    publish(AuthenticationStatus::authenticated);
}

void AuthenticationRepository::setAccountsInSettings(const std::vector<Account> &accounts)
{
    log().d(QStringLiteral("AuthenticationRepository:_setAccountsInSettings"));
    Settings settings = m_settings.getSettings().value_or(Settings::defaultState());
    settings.accountsSettings.accounts = accounts;
    m_settings.setSettings(settings);
}

QCoro::Task<> AuthenticationRepository::refreshUser()
{
    const QString label = QStringLiteral("AuthenticationRepository:refreshUser");
    log().d(label);
    const std::optional<User> stored = m_users.getUser();
    if (!stored) {
        log().d(QStringLiteral("AuthenticationRepository:status logout null"));
        logout();
        publish(AuthenticationStatus::unauthenticated);
        co_return;
    }

    const std::shared_ptr<bool> alive = m_alive;
    const quint64 session = m_session;
    std::exception_ptr failure;
    bool refused = false;
    try {
        // Sent trimmed, as at sign-in; stored as typed.
        const std::vector<Account> accounts =
            co_await m_api->login(stored->username.trimmed(), stored->password.trimmed());
        if (!*alive)
            co_return;
        if (session != m_session) {
            log().d(label + QStringLiteral(" signed out or in meanwhile; the result is dropped"));
            co_return;
        }
        const Account *account = findAccount(accounts, stored->id);
        if (!account) {
            refused = true;
            throw std::runtime_error("the server no longer lists the signed-in account");
        }
        if (account->settings)
            m_settings.setSettings(*account->settings);
        setAccountsInSettings(accounts);
        m_users.setUser(User::fromAccount(*account,
                                          {.appStatus = stored->appStatus,
                                           .username = stored->username,
                                           .password = stored->password,
                                           .qelPassword = stored->qelPassword,
                                           .qelSip = stored->qelSip,
                                           .dndUntil = stored->dndUntil,
                                           .apiToken = account->apiToken,
                                           .crmIntegrationExists = account->crmIntegrationExists}));
        publish(AuthenticationStatus::authenticated);
        co_return;
    } catch (const SignInRefused &) {
        refused = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (session != m_session) {
        log().d(label + QStringLiteral(" signed out or in meanwhile; the failure is dropped"));
        co_return;
    }
    if (!refused) {
        // The server could not be asked (network, timeout, a broken reply): nothing is known
        // against the login, so the manager stays signed in until the next reconnection.
        log().w(label + QStringLiteral(" kept signed in"), exceptionText(failure));
        co_return;
    }
    signOutAfterFailedRefresh(failure);
}

void AuthenticationRepository::signOutAfterFailedRefresh(std::exception_ptr error)
{
    ++m_session;
    publish(AuthenticationStatus::unauthenticated);
    m_users.clear();
    m_settings.clear();
    if (m_window)
        m_window->setPreventClose(false);
    // Logged under the label and sent to error reporting.
    log().reportUncaught(QStringLiteral("AuthenticationRepository:refreshUser"), error);
}

void AuthenticationRepository::logout(bool conflictLogout)
{
    log().d(QStringLiteral("AuthenticationRepository:logout"));
    ++m_session;
    m_users.clear();
    m_settings.clear();
    publish(conflictLogout ? AuthenticationStatus::conflictUnauthenticated : AuthenticationStatus::unauthenticated);
    if (m_window)
        m_window->setPreventClose(false);
}

void AuthenticationRepository::dispose()
{
    log().d(QStringLiteral("AuthenticationRepository:dispose"));
    m_closed = true;
    m_listener = nullptr;
    m_held.clear();
}

} // namespace merrow
