/*
 * Checks how the authentication repository keeps the stored user, the stored settings and the
 * status channel in step through sign-in, revalidation and sign-out. Most tests attach a listener
 * with checkUser, act, then compare the whole list of statuses seen with what is left in the
 * stores, so a repeated or missing status fails as well. Sign-in takes two steps: login fetches
 * the accounts and resets the settings, and authorization writes the user and settings and
 * announces the result. The last test puts the bloc and a hand-driven connectivity check on top of
 * the same repository.
 */
#include "signin_fixture.h"

#include "bloc/authentication/authentication_bloc.h"
#include "platform/connectivity_monitor.h"
#include "repositories/authentication_repository.h"
#include "repositories/connectivity_repository.h"

using namespace merrow;
using namespace merrow::test;
using Status = AuthenticationStatus;

namespace {

// The language tells the documents apart: "pl" is the local one, "uk" the server's, and anything
// else means neither was stored.
class Authentication : public SignInFixture {
protected:
    // A stored document different from the defaults, and an account copy different again.
    static Settings localSettings()
    {
        Settings s = Settings::defaultState();
        s.applicationSettings.lang = QStringLiteral("pl");
        return s;
    }
    static Settings serverSettings()
    {
        Settings s = Settings::defaultState();
        s.applicationSettings.lang = QStringLiteral("uk");
        // A second field that differs from the defaults, so copying the language alone would not
        // make the documents equal.
        s.voIPSettings.userSTUNServer = QStringLiteral("stun.example.com:3478");
        return s;
    }
    // Only the first entry of the list carries the settings copy, as base64 text. Its id is set to
    // 101 before the JSON is built, because the tests need that entry to be the signed-in user's
    // account.
    void serveSettingsCopy()
    {
        manager.projects.front().id = 101;
        FakeJson list = manager.accountsJson();
        list[0]["settings"] = QString(serverSettings().toBase64()).toStdString();
        fake.onRpc("qelApplicationGetSips", FakeReply::result(list));
    }
};

// A reachability check the test answers by hand.
struct ManualProbe final : ConnectivityProbe {
    // Holds one callback at a time; a new check replaces one that has not been answered. Empty
    // means there is nothing to answer.
    std::function<void(bool)> pending;
    void check(QObject *, std::function<void(bool)> done) override { pending = std::move(done); }
    void answer(bool reachable)
    {
        // The slot is emptied before the callback runs, so a check started from inside it can
        // store its own callback without losing it. With nothing pending, the call does nothing.
        if (auto done = std::exchange(pending, nullptr))
            done(reachable);
    }
};

} // namespace

// A sign-out made before anyone listens is not lost: the listener gets its statuses on attaching.
// The channel takes one listener, so a second checkUser while the first subscription lives throws
// std::logic_error.
TEST_F(Authentication, CheckUserPublishesTheStoredUsersStatusFirstThenTheHeldOnes)
{
    {
        StatusLog log;
        settings.setSettings(localSettings());
        auto repository = makeRepository();
        repository->logout(true); // held until the listener attaches
        auto subscription = repository->checkUser(log.listener());
        EXPECT_EQ(log.seen, (std::vector<Status>{Status::conflictUnauthenticated, Status::unauthenticated}));
        EXPECT_FALSE(settings.getSettings());
        EXPECT_THROW((void)repository->checkUser(log.listener()), std::logic_error);
    }
    {
        StatusLog log;
        users.setUser(signedInUser());
        auto repository = makeRepository();
        auto subscription = repository->checkUser(log.listener());
        EXPECT_EQ(log.seen, std::vector<Status>{Status::authenticated});
        // Dropping the subscription is what cancels the listener, so the sign-out that follows
        // must leave the log as it was.
        subscription.reset();
        repository->logout();
        EXPECT_EQ(log.seen, std::vector<Status>{Status::authenticated}); // a cancelled listener hears nothing
    }
}

// Between login and authorization nobody is signed in yet: the settings are back to the defaults,
// but no new status has been sent. Only authorization stores the user and publishes authenticated.
TEST_F(Authentication, SignInStoresTheAccountCopyTheAccountListAndTheUser)
{
    serveSettingsCopy();
    settings.setSettings(localSettings());
    window().setPreventClose(true);
    StatusLog log;
    auto repository = makeRepository();
    auto subscription = repository->checkUser(log.listener());

    const auto accounts = startTask(repository->login(manager.email, manager.password)).get();
    EXPECT_EQ(settings.getSettings(), Settings::defaultState()); // reset once the accounts came
    EXPECT_EQ(log.seen, std::vector<Status>{Status::unauthenticated});

    const User user = signedInUser();
    repository->authorization(user, accounts);
    Settings stored = *settings.getSettings();
    // The loop below indexes both lists by the same position, so unequal sizes have to stop the
    // test here.
    ASSERT_EQ(stored.accountsSettings.accounts.size(), accounts.size());
    for (std::size_t i = 0; i < accounts.size(); ++i)
        EXPECT_EQ(stored.accountsSettings.accounts[i].toJson(), accounts[i].toJson());
    // The server's copy has no account list; it was added from the login result. Emptying it in
    // this local copy lets everything else be compared in one go.
    stored.accountsSettings.accounts.clear();
    EXPECT_EQ(stored, serverSettings());
    EXPECT_EQ(users.getUser(), user);
    EXPECT_EQ(log.seen, (std::vector<Status>{Status::unauthenticated, Status::authenticated}));
}

// The account is looked up before anything is written. With id 999 in no entry, the call throws
// and leaves user, settings and channel untouched, so no half-finished sign-in remains.
TEST_F(Authentication, AuthorizationForAnUnlistedAccountWritesNothing)
{
    StatusLog log;
    auto repository = makeRepository();
    auto subscription = repository->checkUser(log.listener());
    User user = signedInUser();
    user.id = 999;
    EXPECT_THROW(repository->authorization(user, accounts()), std::runtime_error);
    EXPECT_FALSE(users.getUser());
    EXPECT_FALSE(settings.getSettings());
    EXPECT_EQ(log.seen, std::vector<Status>{Status::unauthenticated});
}

// A successful revalidation takes settings and accounts from the reply but must carry over what
// belongs to the running session: the do-not-disturb state, the chosen SIP login with its
// password, and the credentials as typed. It also publishes authenticated a second time.
TEST_F(Authentication, RevalidationReplacesSettingsAndKeepsTheSessionFields)
{
    serveSettingsCopy();
    const User stored = signedInUser();
    users.setUser(stored);
    settings.setSettings(localSettings());
    StatusLog log;
    auto repository = makeRepository();
    auto subscription = repository->checkUser(log.listener());
    startTask(repository->refreshUser()).get();

    // Sent trimmed, as at sign-in.
    const FakeJson data = fake.requestsFor("qelApplicationGetSips").front().json["params"]["data"];
    EXPECT_EQ(data["login"], "manager@example.com");
    EXPECT_EQ(log.seen, (std::vector<Status>{Status::authenticated, Status::authenticated}));
    const User refreshed = *users.getUser();
    EXPECT_EQ(refreshed.appStatus, AppStatus::dnd1h);
    EXPECT_EQ(refreshed.dndUntil, stored.dndUntil);
    EXPECT_EQ(refreshed.qelSip, stored.qelSip);
    EXPECT_EQ(refreshed.qelPassword, stored.qelPassword);
    EXPECT_EQ(refreshed.username, stored.username); // still as typed
    EXPECT_EQ(refreshed.password, stored.password);
    EXPECT_FALSE(refreshed.miniCrmAccess);
    EXPECT_EQ(settings.getSettings()->applicationSettings.lang, "uk");
    EXPECT_EQ(settings.getSettings()->accountsSettings.accounts.size(), 3u);
    EXPECT_EQ(reportsLabelled("AuthenticationRepository:refreshUser"), 0u);
}

// Signing out wipes the user and settings, so it is kept for definite answers: a refusal, or a
// list that no longer holds the account. A 503, an unreadable reply or a lost connection says
// nothing about the account, and the session must survive it.
TEST_F(Authentication, RevalidationSignsOutOnlyWhenRefusedOrTheAccountIsGone)
{
    const struct {
        const char *name;
        std::optional<FakeReply> reply; // none: the scripted manager answers
        bool closedPort;
        bool signsOut;
    } cases[] = {
        {"credentials refused", FakeReply::error(-32001, "Incorrect login or password"), false, true},
        {"account gone", FakeReply::result(FakeJson::array()), false, true},
        {"server failure", FakeReply::httpStatus(503), false, false},
        {"reply of the wrong shape", FakeReply::result("nonsense"), false, false},
        {"no connection", std::nullopt, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from a signed-in state, because a round that signs out clears the
        // user, the settings and the window's close guard. Old reports would spoil the counts
        // below.
        reporter.reports.clear();
        users.setUser(signedInUser());
        settings.setSettings(localSettings());
        window().setPreventClose(true);
        if (c.reply)
            fake.onRpc("qelApplicationGetSips", *c.reply);
        StatusLog log;
        auto repository = makeRepository(c.closedPort ? QStringLiteral("https://127.0.0.1:1") : QString());
        auto subscription = repository->checkUser(log.listener());
        // The call is expected to finish normally in every row; the outcome is read from the
        // channel, the stores and the reports.
        startTask(repository->refreshUser()).get();
        if (c.signsOut) {
            EXPECT_EQ(log.seen, (std::vector<Status>{Status::authenticated, Status::unauthenticated}));
            EXPECT_FALSE(users.getUser());
            EXPECT_FALSE(settings.getSettings());
            EXPECT_FALSE(window().isPreventClose());
            EXPECT_EQ(reportsLabelled("AuthenticationRepository:refreshUser"), 1u);
        } else {
            EXPECT_EQ(log.seen, std::vector<Status>{Status::authenticated});
            EXPECT_EQ(users.getUser(), signedInUser());
            EXPECT_EQ(settings.getSettings(), localSettings());
            EXPECT_TRUE(window().isPreventClose());
            EXPECT_EQ(reportsLabelled("AuthenticationRepository:refreshUser"), 0u);
        }
    }
}

// Covers both late answers. A late success must not write the user back, and a late refusal must
// not sign out or report a second time.
TEST_F(Authentication, ASignOutDuringARevalidationIsNotUndone)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        users.setUser(signedInUser());
        // The 300 ms delay keeps the reply outstanding long enough for the sign-out to fall
        // between request and answer.
        fake.onRpc("qelApplicationGetSips",
                   (refused ? FakeReply::error(-32001, "Incorrect login or password")
                            : FakeReply::result(manager.accountsJson()))
                       .after(std::chrono::milliseconds(300)));
        StatusLog log;
        auto repository = makeRepository();
        auto subscription = repository->checkUser(log.listener());
        auto refresh = startTask(repository->refreshUser());
        ASSERT_TRUE(fake.waitForRequests(fake.requests().size() + 1));
        repository->logout();
        ASSERT_TRUE(refresh.wait());
        EXPECT_EQ(log.seen, (std::vector<Status>{Status::authenticated, Status::unauthenticated}));
        EXPECT_FALSE(users.getUser());
        EXPECT_FALSE(settings.getSettings());
        EXPECT_EQ(reportsLabelled("AuthenticationRepository:refreshUser"), 0u);
        fake.clearRequests();
    }
}

// checkUser accounts for the first status and the revalidation for the other two; the channel
// passes repeats on unfiltered. With no credentials to send, no request is made.
TEST_F(Authentication, RevalidationWithoutAStoredUserSignsOutAgain)
{
    StatusLog log;
    auto repository = makeRepository();
    auto subscription = repository->checkUser(log.listener());
    startTask(repository->refreshUser()).get();
    EXPECT_EQ(log.seen,
              (std::vector<Status>{Status::unauthenticated, Status::unauthenticated, Status::unauthenticated}));
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Authentication, ControllerFollowsTheChannelAndRevalidatesWhenTheInternetIsBack)
{
    users.setUser(signedInUser());
    auto probe = std::make_unique<ManualProbe>();
    // Ownership of the probe moves to the monitor on the next line, so this plain pointer is valid
    // only as long as the monitor lives.
    ManualProbe *checks = probe.get();
    ConnectivityMonitor monitor(std::move(probe), timers.source(), std::chrono::seconds(10), false);
    ConnectivityRepository connectivity(monitor);
    auto repository = makeRepository();
    // Declared after the repository and connectivity it refers to, so it is destroyed before them.
    BlocHandle<AuthenticationBloc> bloc(new AuthenticationBloc(*repository, connectivity, timers.source()));
    int changes = 0;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&changes] { ++changes; });
    EXPECT_EQ(bloc->state().status, Status::unknown);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().status == Status::authenticated; }));

    // Lets the monitor start its first check; until then the probe has no callback and answer()
    // would do nothing.
    timers.runDue();
    checks->answer(true); // the monitor's first finding
    ASSERT_TRUE(fake.waitForRequests(1));
    // Waits for the revalidation to end, so that its second authenticated has been sent before the
    // changes are counted.
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; }));
    EXPECT_EQ(changes, 1); // the repeated `authenticated` changes nothing

    bloc->add(AuthenticationLogoutRequested{});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().status == Status::unauthenticated; }));
    EXPECT_FALSE(users.getUser());

    bloc->close();
    checks->answer(false);
    timers.advance(std::chrono::seconds(10));
    checks->answer(true); // the internet is back, but a closed controller adds nothing
    QCoreApplication::processEvents();
    // Still the one request from the first finding.
    EXPECT_EQ(fake.requests().size(), 1u);
    repository->logout(); // the channel is disposed with the controller
    QCoreApplication::processEvents();
    // The two changes are unknown to authenticated and authenticated to unauthenticated; the
    // sign-out after closing adds none.
    EXPECT_EQ(changes, 2);
}
