#pragma once

#include "bloc/bloc.h"
#include "models/authentication_status.h"
#include "repositories/authentication_repository.h"
#include "repositories/connection_helper.h"

#include <optional>

namespace merrow {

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

// Follows the sign-in status for the whole process: turns the repository's status channel into its
// state, re-validates the login each time the internet is reported reachable, and signs out on
// request. The application root navigates by its state. Closing it stops both listeners and
// disposes the repository's status channel.
class AuthenticationBloc : public Bloc<AuthenticationState> {
    Q_OBJECT
public:
    AuthenticationBloc(AuthenticationRepository &repository, ConnectivityMonitor &connectivity, TimeSource time,
                       QObject *parent = nullptr);
    ~AuthenticationBloc() override;

private:
    AuthenticationRepository &m_repository;
    AuthenticationStatusSubscription m_authenticationCheckUserSubscription;
    std::optional<ConnectionHelper> m_connection;
};

} // namespace merrow
