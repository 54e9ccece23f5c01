#include "bloc/login/login_bloc.h"

#include "api/api_exception.h"
#include "core/translations.h"
#include "repositories/authentication_repository.h"
#include "repositories/power_repository.h"

#include <algorithm>
#include <stdexcept>

namespace merrow {

namespace {

// The text of a failure as the page shows it: "Exception: " and the message.
QString failureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageException &e) {
        return e.text();
    } catch (...) {
        return QStringLiteral("Exception: ") + exceptionText(std::current_exception());
    }
}

} // namespace

LoginBloc::LoginBloc(AuthenticationRepository &repository, PowerRepository &power, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("LoginBloc"), LoginState{}, time, parent), m_repository(repository)
{
    log().d(QStringLiteral("LoginBloc:constructor"));
    m_power = power.listen();
    connect(this, &BlocBase::closed, this, [this] { m_power.reset(); });
}

LoginBloc::~LoginBloc()
{
    close(); // while the hook the close releases still exists
}

bool LoginBloc::canSubmit(const LoginState &state)
{
    return state.username.isValid() && state.password.isValid();
}

QString LoginBloc::failureText(const LoginState &state)
{
    return state.error ? *state.error : tr("Authentication failure");
}

void LoginBloc::handle(const LoginUsernameChanged &event)
{
    log().d(QStringLiteral("LoginBloc:_onUsernameChanged"));
    emit(state().copyWith({.status = LoginStatus::form,
                           .formStatus = FormSubmissionStatus::initial,
                           .username = Username::dirty(event.username)}));
}

void LoginBloc::handle(const LoginPasswordChanged &event)
{
    log().d(QStringLiteral("LoginBloc:_onPasswordChanged"));
    emit(state().copyWith({.status = LoginStatus::form,
                           .formStatus = FormSubmissionStatus::initial,
                           .password = Password::dirty(event.password)}));
}

QCoro::Task<> LoginBloc::handle(const LoginSubmitted &)
{
    log().d(QStringLiteral("LoginBloc:_onSubmitted"));
    if (!canSubmit(state()))
        co_return;
    emit(state().copyWith({.status = LoginStatus::form, .formStatus = FormSubmissionStatus::inProgress}));
    std::exception_ptr failure;
    try {
        std::vector<Account> accounts =
            co_await m_repository.login(state().username.value.trimmed(), state().password.value.trimmed());
        if (isClosed())
            co_return;
        // Made from the state of now: keystrokes typed meanwhile survive.
        emit(state().copyWith({.status = LoginStatus::accounts,
                               .formStatus = FormSubmissionStatus::success,
                               .accounts = std::move(accounts)}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isClosed())
        co_return;
    log().e(QStringLiteral("LoginBloc:_onSubmitted"), failure);
    emit(state().copyWith(
        {.status = LoginStatus::form, .formStatus = FormSubmissionStatus::failure, .error = failureMessage(failure)}));
}

void LoginBloc::handle(const LoginAccountSelectChanged &event)
{
    log().d(QStringLiteral("LoginBloc:_loginAccountSelectChanged"));
    emit(state().copyWith({.status = LoginStatus::accounts, .loginAccountOption = event.loginAccountOption}));
}

QCoro::Task<> LoginBloc::handle(const LoginAccountSelectSubmit &)
{
    log().d(QStringLiteral("LoginBloc:_loginAccountSelectSubmit"));
    std::exception_ptr failure;
    try {
        const LoginAccountOption option = chosenOption(state());
        // Sent trimmed; stored as typed.
        const QString username = state().username.value;
        const QString password = state().password.value;
        QStringList sips; // (a braced list here trips g++ 12's coroutine frames)
        sips << option.sip;
        const QString sipPassword = co_await m_repository.authSips(username.trimmed(), password.trimmed(), sips);
        if (isClosed())
            co_return;
        completeSignIn(option, username, password, sipPassword);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isClosed())
        co_return;
    // The server's own message is not shown for this step.
    log().e(QStringLiteral("LoginBloc:_loginAccountSelectSubmit"), failure);
    const QString error = tr("Please provide correct account");
    emit(state().copyWith({.formStatus = FormSubmissionStatus::failure, .error = error}));
}

LoginAccountOption LoginBloc::chosenOption(const LoginState &state)
{
    if (!state.loginAccountOption)
        throw std::runtime_error("no SIP login chosen");
    return *state.loginAccountOption;
}

void LoginBloc::completeSignIn(const LoginAccountOption &option, const QString &username, const QString &password,
                               const QString &sipPassword)
{
    if (!state().accounts)
        throw std::runtime_error("no accounts to choose from");
    const std::vector<Account> accounts = *state().accounts;
    auto account =
        std::find_if(accounts.begin(), accounts.end(), [&option](const Account &a) { return a.id == option.id; });
    if (account == accounts.end())
        throw std::runtime_error("the chosen SIP login belongs to no listed account");
    const User user = User::fromAccount(*account,
                                        {.appStatus = AppStatus::online,
                                         .username = username,
                                         .password = password,
                                         .qelPassword = sipPassword,
                                         .qelSip = option.sip,
                                         .apiToken = account->apiToken,
                                         .crmIntegrationExists = account->crmIntegrationExists});
    m_repository.authorization(user, accounts);
}

void LoginBloc::handle(const LoginReset &)
{
    log().d(QStringLiteral("LoginBloc:_loginReset"));
    emit(LoginState{});
}

} // namespace merrow
