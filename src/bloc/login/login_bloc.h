#pragma once

#include "bloc/bloc.h"
#include "bloc/login/login_event.h"
#include "bloc/login/login_state.h"
#include "core/subscription.h"

namespace merrow {

class AuthenticationRepository;
class PowerRepository;

// The controller of the login page: the typed credentials, the accounts they give, and the choice
// of one SIP login, which completes the sign-in through the authentication repository. It never
// navigates: a completed sign-in publishes `authenticated` and the root moves on.
class LoginBloc : public Bloc<LoginBloc, LoginState, LoginEvent> {
    Q_OBJECT
public:
    // Takes the power events without callbacks while the login page is shown: a shutdown or
    // log-off ends the process at once, a wake-up does nothing.
    LoginBloc(AuthenticationRepository &repository, PowerRepository &power, TimeSource time, QObject *parent = nullptr);
    ~LoginBloc() override;

    // Whether the credentials of `state` may be submitted (both inputs valid).
    static bool canSubmit(const LoginState &state);
    // The alert text of a failed state: its error, or "Authentication failure" (translated).
    static QString failureText(const LoginState &state);

private:
    friend Bloc;
    void handle(const LoginUsernameChanged &event);
    void handle(const LoginPasswordChanged &event);
    QCoro::Task<> handle(const LoginSubmitted &event);
    void handle(const LoginAccountSelectChanged &event);
    QCoro::Task<> handle(const LoginAccountSelectSubmit &event);
    void handle(const LoginReset &event);
    static LoginAccountOption chosenOption(const LoginState &state);
    // Builds the user of the chosen SIP login and hands it to the repository, which stores it and
    // publishes `authenticated`.
    void completeSignIn(const LoginAccountOption &option, const QString &username, const QString &password,
                        const QString &sipPassword);

    AuthenticationRepository &m_repository;
    Subscription m_power;
};

} // namespace merrow
