#pragma once

#include "bloc/login/login_state.h"

#include <QString>

#include <variant>

namespace merrow {

struct LoginUsernameChanged {
    QString username;
    bool operator==(const LoginUsernameChanged &) const = default;
};

struct LoginPasswordChanged {
    QString password;
    bool operator==(const LoginPasswordChanged &) const = default;
};

struct LoginSubmitted {
    bool operator==(const LoginSubmitted &) const = default;
};

struct LoginAccountSelectChanged {
    LoginAccountOption loginAccountOption;
    bool operator==(const LoginAccountSelectChanged &) const = default;
};

struct LoginAccountSelectSubmit {
    bool operator==(const LoginAccountSelectSubmit &) const = default;
};

// Back to an empty credentials form.
struct LoginReset {
    bool operator==(const LoginReset &) const = default;
};

using LoginEvent = std::variant<LoginUsernameChanged, LoginPasswordChanged, LoginSubmitted, LoginAccountSelectChanged,
                                LoginAccountSelectSubmit, LoginReset>;

} // namespace merrow
