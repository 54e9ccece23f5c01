#pragma once

#include "bloc/authentication/authentication_status.h"
#include "bloc/bloc.h"

namespace merrow {

struct AuthenticationState {
    AuthenticationStatus status = AuthenticationStatus::unknown;
    bool operator==(const AuthenticationState &) const = default;
};

// A status published by the authentication repository.
struct AuthenticationStatusChangedEvent {
    AuthenticationStatus status;
};

// Follows the sign-in status for the whole process.
class AuthenticationBloc : public Bloc<AuthenticationState> {
    Q_OBJECT
public:
    explicit AuthenticationBloc(TimeSource time = TimeSource::system(), QObject *parent = nullptr);
};

} // namespace merrow
