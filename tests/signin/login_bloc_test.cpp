/*
 * Drives the login bloc through its events, from typing credentials to choosing a SIP login, with
 * a real repository talking to the fake service. Credentials lead from the form to the account
 * list, and the chosen login then completes the sign-in, which shows up in the stored user and the
 * repository's status channel. Events are handled asynchronously, so tests wait for a state or a
 * stored user before checking anything.
 */
#include "signin_fixture.h"

#include "bloc/login/login_bloc.h"
#include "platform/system_power_events.h"
#include "repositories/power_repository.h"
#include "support/fake_system.h"

using namespace merrow;
using namespace merrow::test;

namespace {

class Login : public SignInFixture {
protected:
    Login()
    {
        repository = makeRepository();
        subscription = repository->checkUser(statuses.listener());
        bloc.reset(new LoginBloc(*repository, power, timers.source()));
        // Connected after the bloc is built, so the initial state is not recorded and states[0] is
        // the first change.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, [this] { states.push_back(bloc->state()); });
    }
    void type(const QString &username, const QString &password)
    {
        bloc->add(LoginUsernameChanged{username});
        bloc->add(LoginPasswordChanged{password});
    }
    bool settle()
    {
        return waitUntil([this] { return bloc->runningHandlers() == 0 && !hasQueued(); });
    }
    bool hasQueued()
    {
        QCoreApplication::processEvents();
        return false;
    }
    // The assertion only leaves this helper, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void signInToAccounts()
    {
        type(manager.email, manager.password);
        bloc->add(LoginSubmitted{});
        ASSERT_TRUE(waitUntil([this] { return bloc->state().status == LoginStatus::accounts; }));
    }

    StatusLog statuses;
    std::unique_ptr<AuthenticationRepository> repository;
    Subscription subscription;
    SystemPowerEvents powerEvents{std::make_unique<FakePowerSource>(), timers.source()};
    // Built from powerEvents, so it has to be declared after it: members are initialised in
    // declaration order.
    PowerRepository power{powerEvents};
    BlocHandle<LoginBloc> bloc;
    std::vector<LoginState> states;
};

} // namespace

// Submitting invalid input is ignored, not reported as a failure: the form status stays initial
// and nothing is sent. Typing still marks the field as no longer pure.
TEST_F(Login, InvalidInputsSubmitNothing)
{
    type(QStringLiteral("short"), QStringLiteral("1234567"));
    bloc->add(LoginSubmitted{});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(bloc->state().formStatus, FormSubmissionStatus::initial);
    EXPECT_FALSE(bloc->state().username.isPure);
    EXPECT_FALSE(LoginBloc::canSubmit(bloc->state()));
}

// Spaces around the typed values must not stop the sign-in. The result may update status and
// accounts, but must not put the submitted password back over the newer one ending in "!".
TEST_F(Login, CredentialsGiveTheSortedAccountsAndKeepWhatWasTypedMeanwhile)
{
    type(QStringLiteral("  manager@example.com "), manager.password + QStringLiteral(" "));
    bloc->add(LoginSubmitted{});
    bloc->add(LoginPasswordChanged{manager.password + QStringLiteral("!")}); // typed during the call
    ASSERT_TRUE(waitUntil([this] { return bloc->state().formStatus == FormSubmissionStatus::success; }));
    const LoginState &state = bloc->state();
    EXPECT_EQ(state.status, LoginStatus::accounts);
    EXPECT_EQ(state.accounts, accounts());
    EXPECT_EQ(state.password.value, manager.password + QStringLiteral("!"));
    const auto data = fake.requestsFor("qelApplicationGetSips").front().json["params"]["data"];
    EXPECT_EQ(data["login"], "manager@example.com"); // trimmed
    ASSERT_GE(states.size(), 3u);
    // Index 0 is the username change, 1 the password change and 2 the submit, so progress must
    // show before the reply arrives.
    EXPECT_EQ(states[2].formStatus, FormSubmissionStatus::inProgress);
}

TEST_F(Login, RefusedCredentialsShowTheServersMessage)
{
    type(manager.email, QStringLiteral("wrong-password"));
    bloc->add(LoginSubmitted{});
    ASSERT_TRUE(waitUntil([this] { return bloc->state().formStatus == FormSubmissionStatus::failure; }));
    EXPECT_EQ(bloc->state().status, LoginStatus::form);
    EXPECT_EQ(bloc->state().error, "Exception: Incorrect login or password");
    EXPECT_EQ(LoginBloc::failureText(bloc->state()), "Exception: Incorrect login or password");
    // A state without an error text falls back to the general message.
    EXPECT_EQ(LoginBloc::failureText(LoginState{}), "Authentication failure");
}

// The stored user is pieced together from several sources: id and token from the chosen account,
// the SIP password from authSips, and the username from the form.
TEST_F(Login, ChoosingASipLoginCompletesTheSignInWithTheUserAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(signInToAccounts());
    bloc->add(LoginAccountSelectChanged{{102, QStringLiteral("102-301")}});
    bloc->add(LoginAccountSelectSubmit{});
    // Waits on the store, since that is where a completed sign-in becomes visible.
    ASSERT_TRUE(waitUntil([this] { return users.getUser().has_value(); }));
    const User user = *users.getUser();
    EXPECT_EQ(user.id, 102);
    EXPECT_EQ(user.qelSip, "102-301");
    EXPECT_EQ(user.qelPassword, manager.sipPassword);
    EXPECT_EQ(user.username, manager.email);
    EXPECT_EQ(user.appStatus, AppStatus::online);
    EXPECT_EQ(user.apiToken, "api-token-102");
    EXPECT_FALSE(user.miniCrmAccess);
    EXPECT_EQ(settings.getSettings()->accountsSettings.accounts, accounts());
    EXPECT_EQ(statuses.seen.back(), AuthenticationStatus::authenticated);
}

// The API's own message for an unknown login is "SIP account not found"; the bloc shows its own
// text instead. It stays on the account list, so another login can be chosen without entering the
// credentials again.
TEST_F(Login, ARefusedSipLoginShowsItsOwnTextAndCanBeRetried)
{
    ASSERT_NO_FATAL_FAILURE(signInToAccounts());
    bloc->add(LoginAccountSelectChanged{{101, QStringLiteral("999")}});
    bloc->add(LoginAccountSelectSubmit{});
    ASSERT_TRUE(waitUntil([this] { return bloc->state().formStatus == FormSubmissionStatus::failure; }));
    EXPECT_EQ(bloc->state().error, "Please provide correct account");
    EXPECT_EQ(bloc->state().status, LoginStatus::accounts);
    EXPECT_FALSE(users.getUser());

    bloc->add(LoginAccountSelectChanged{{101, QStringLiteral("101-202")}});
    bloc->add(LoginAccountSelectSubmit{});
    ASSERT_TRUE(waitUntil([this] { return users.getUser().has_value(); }));
    EXPECT_EQ(users.getUser()->qelSip, "101-202");

    // A reset must clear everything, accounts and typed values included, to equal a fresh state.
    bloc->add(LoginReset{});
    ASSERT_TRUE(waitUntil([this] { return bloc->state() == LoginState{}; }));
}
