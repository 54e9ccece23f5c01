#pragma once

#include "core/subscription.h"
#include "models/account.h"
#include "models/authentication_status.h"
#include "models/user.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace merrow {

class AuthenticationAPIDataProvider;
class SettingsDataProvider;
class UserDataProvider;
class WindowControl;

// Whether a manager is signed in: the store writes of sign-in, re-validation and sign-out, and the
// status channel that publishes every change. The channel has one listener (checkUser); statuses
// published before it attaches are held and delivered when it does, in order.
//
// A re-validation signs out only when the server refuses the credentials or no longer lists the
// account; a network failure or timeout keeps the manager signed in. A sign-out or a new sign-in
// while a re-validation waits for the server makes that re-validation's result void.
class AuthenticationRepository {
public:
    // `window` may be null (no close interception to lift).
    AuthenticationRepository(std::unique_ptr<AuthenticationAPIDataProvider> api, SettingsDataProvider &settings,
                             UserDataProvider &users, WindowControl *window);
    ~AuthenticationRepository();
    AuthenticationRepository(const AuthenticationRepository &) = delete;
    AuthenticationRepository &operator=(const AuthenticationRepository &) = delete;

    // Attaches the one listener of the status channel: first the status of the stored user
    // (`authenticated`, or a sign-out that publishes `unauthenticated`), then the held statuses and
    // every later one, delivered synchronously, until the subscription is released. Throws
    // std::logic_error when listened to before.
    [[nodiscard]] Subscription checkUser(std::function<void(AuthenticationStatus)> listener);

    // The accounts of the credentials ("qelApplicationGetSips"); on success the stored settings
    // are reset to their defaults. Publishes nothing; a failure passes to the caller unchanged.
    QCoro::Task<std::vector<Account>> login(QString username, QString password);
    // The SIP password of the chosen SIP login. No store write, no status.
    QCoro::Task<QString> authSips(QString username, QString password, QStringList sips);
    // Completes a sign-in: stores the chosen account's settings, the account list inside them and
    // the user, then publishes `authenticated`. Throws (writing nothing) when no account has the
    // user's id.
    void authorization(const User &user, const std::vector<Account> &accounts);
    // Re-validates the stored login with the server (see the class comment). Never throws.
    QCoro::Task<> refreshUser();
    // Clears the stored user and settings, publishes `conflictUnauthenticated` or `unauthenticated`
    // and lifts the window's close interception.
    void logout(bool conflictLogout = false);
    // Closes the status channel: later statuses are dropped.
    void dispose();

private:
    void publish(AuthenticationStatus status);
    void setAccountsInSettings(const std::vector<Account> &accounts);
    // The sign-out of a refused re-validation: publishes first, clears afterwards, then reports.
    void signOutAfterFailedRefresh(std::exception_ptr error);

    std::unique_ptr<AuthenticationAPIDataProvider> m_api;
    SettingsDataProvider &m_settings;
    UserDataProvider &m_users;
    WindowControl *m_window;

    // The status channel.
    std::function<void(AuthenticationStatus)> m_listener;
    std::deque<AuthenticationStatus> m_held;
    bool m_listened = false;
    bool m_holding = false;
    bool m_closed = false;

    // Advanced by every sign-in and sign-out: a re-validation that started in an older session
    // drops its result.
    quint64 m_session = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace merrow
