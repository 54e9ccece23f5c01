#pragma once

#include "bloc/bloc.h"
#include "core/subscription.h"
#include "models/authentication_status.h"

#include <variant>

namespace merrow {

class AuthenticationRepository;
class ConnectivityRepository;

struct AuthenticationState {
    AuthenticationStatus status = AuthenticationStatus::unknown;
    bool operator==(const AuthenticationState &) const = default;
};

// A status published by the authentication repository.
struct AuthenticationStatusChanged {
    AuthenticationStatus status;
    bool operator==(const AuthenticationStatusChanged &) const = default;
};

// "Logout" in the top menu.
struct AuthenticationLogoutRequested {
    bool operator==(const AuthenticationLogoutRequested &) const = default;
};

// The internet is reachable again: re-validate the login.
struct AuthenticationRefreshUser {
    bool operator==(const AuthenticationRefreshUser &) const = default;
};

using AuthenticationEvent =
    std::variant<AuthenticationStatusChanged, AuthenticationLogoutRequested, AuthenticationRefreshUser>;

// Follows the sign-in status for the whole process: turns the repository's status channel into its
// state, re-validates the login each time the internet is reported reachable, and signs out on
// request. The application root navigates by its state. Closing it stops both listeners and
// disposes the repository's status channel.
class AuthenticationBloc : public Bloc<AuthenticationBloc, AuthenticationState, AuthenticationEvent> {
    Q_OBJECT
public:
    AuthenticationBloc(AuthenticationRepository &repository, ConnectivityRepository &connectivity, TimeSource time,
                       QObject *parent = nullptr);
    ~AuthenticationBloc() override;

private:
    friend Bloc;
    void handle(const AuthenticationStatusChanged &event);
    void handle(const AuthenticationLogoutRequested &event);
    QCoro::Task<> handle(const AuthenticationRefreshUser &event);

    AuthenticationRepository &m_repository;
    Subscription m_authenticationCheckUserSubscription;
    Subscription m_connection;
};

} // namespace merrow
