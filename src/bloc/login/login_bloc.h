#pragma once

#include "bloc/bloc.h"
#include "bloc/login/login_event.h"
#include "bloc/login/login_state.h"

#include "platform/desktop_sleep_helper.h"

#include <memory>
#include <optional>

namespace merrow {

class AuthenticationRepository;

// The controller of the login page: the typed credentials, the accounts they give, and the choice
// of one SIP login, which completes the sign-in through the authentication repository. It never
// navigates: a completed sign-in publishes `authenticated` and the root moves on.
class LoginBloc : public Bloc<LoginState> {
    Q_OBJECT
public:
    // A helper without callbacks takes the power events while the login page is shown: a
    // shutdown or log-off ends the process at once, a wake-up does nothing.
    LoginBloc(AuthenticationRepository &repository, SystemPowerEvents &power, TimeSource time,
              QObject *parent = nullptr);
    ~LoginBloc() override;

    // Whether the credentials of `state` may be submitted (both inputs valid).
    static bool canSubmit(const LoginState &state);
    // The alert text of a failed state: its error, or "Authentication failure" (translated).
    static QString failureText(const LoginState &state);

private:
    void onUsernameChanged(const LoginUsernameChanged &event);
    void onPasswordChanged(const LoginPasswordChanged &event);
    QCoro::Task<> onSubmitted();
    void loginAccountSelectChanged(const LoginAccountSelectChanged &event);
    QCoro::Task<> loginAccountSelectSubmit();
    void loginReset();
    static LoginAccountOption chosenOption(const LoginState &state);
    // Builds the user of the chosen SIP login and hands it to the repository, which stores it and
    // publishes `authenticated`.
    void completeSignIn(const LoginAccountOption &option, const QString &username, const QString &password,
                        const QString &sipPassword);

    AuthenticationRepository &m_repository;
    std::optional<DesktopSleepHelper> m_sleepHelper;
};

} // namespace merrow
