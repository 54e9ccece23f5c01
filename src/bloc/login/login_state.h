#pragma once

#include "models/account.h"
#include "models/form_inputs.h"
#include "models/form_submission_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrow {

// Which form the login page shows.
enum class LoginStatus { form, accounts };

// The chosen SIP login: the project id of its account and the login.
struct LoginAccountOption {
    long long id = 0;
    QString sip;
    bool operator==(const LoginAccountOption &) const = default;
};

struct LoginState;

// The fields a copy changes; an absent field keeps its value.
struct LoginStateChanges {
    std::optional<LoginStatus> status = std::nullopt;
    std::optional<FormSubmissionStatus> formStatus = std::nullopt;
    std::optional<Username> username = std::nullopt;
    std::optional<Password> password = std::nullopt;
    std::optional<QString> error = std::nullopt;
    std::optional<std::vector<Account>> accounts = std::nullopt;
    std::optional<LoginAccountOption> loginAccountOption = std::nullopt;
};

struct LoginState {
    LoginStatus status = LoginStatus::form;
    FormSubmissionStatus formStatus = FormSubmissionStatus::initial;
    Username username = Username::pure();
    Password password = Password::pure();
    std::optional<QString> error = std::nullopt;
    std::optional<std::vector<Account>> accounts = std::nullopt;
    std::optional<LoginAccountOption> loginAccountOption = std::nullopt;

    bool operator==(const LoginState &) const = default;

    LoginState copyWith(LoginStateChanges changes) const
    {
        LoginState next = *this;
        if (changes.status)
            next.status = *changes.status;
        if (changes.formStatus)
            next.formStatus = *changes.formStatus;
        if (changes.username)
            next.username = std::move(*changes.username);
        if (changes.password)
            next.password = std::move(*changes.password);
        if (changes.error)
            next.error = std::move(changes.error);
        if (changes.accounts)
            next.accounts = std::move(changes.accounts);
        if (changes.loginAccountOption)
            next.loginAccountOption = std::move(changes.loginAccountOption);
        return next;
    }
};

} // namespace merrow
