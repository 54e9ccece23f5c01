/*
 * Checks when and how the mini-CRM access of the signed-in user is renewed, and what the requests
 * that depend on it do. Each test stores a user with a certain time left, starts a repository
 * task, and then compares the result, the stored user and the requests the fake service received.
 * The stores belong to the fixture and are shared by the repositories a test makes, so a renewal
 * done by one is seen by the next. Later tests cover the expiry arithmetic without a service, and
 * the repository as the application registers it.
 */
#include "caller_info_fixture.h"

#include "repositories/mini_crm_repository.h"
#include "repositories/tessar_info_repository.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class MiniCrmAccessRenewal : public CallerInfoFixture {
protected:
    // Gives every repository its own clients but the fixture's user and settings stores, so a
    // second repository starts with fresh connections and the same signed-in user.
    std::unique_ptr<TessarInfoRepository> makeRepository()
    {
        return std::make_unique<TessarInfoRepository>(users, settings, makeTessarInfo(), makeMiniCrm());
    }
    // Counts from the last clearRequests, so a loop over cases has to clear the requests before
    // each one.
    std::size_t logins() const
    {
        return static_cast<std::size_t>(
            std::count_if(fake.requests().begin(), fake.requests().end(),
                          [](const FakeRequest &r) { return r.path == "/mini-crm/api/login"; }));
    }
    // The error text of a failed task (any exception).
    template <class T>
    static std::string failureOf(const TaskProbe<T> &probe)
    {
        // Waits first, because result() is where the task's exception comes out again.
        EXPECT_TRUE(probe.wait());
        try {
            probe.result();
        } catch (const std::exception &e) {
            return e.what();
        }
        // A task that succeeds yields this text, so the caller's comparison fails with a readable
        // message instead of passing by accident.
        return "<no failure>";
    }
};

// The limit is measured in milliseconds: exactly 60 s left keeps the access, 59.999 s renews it.
TEST_F(MiniCrmAccessRenewal, RenewsOnlyWithLessThanOneWholeMinuteLeft)
{
    const struct {
        const char *name;
        std::chrono::milliseconds before; // how long before the stored expiry the renewal is asked
        bool renews;
    } cases[] = {
        {"61 s left", 61s, false},
        {"60 s left", 60s, false},
        {"59.999 s left", 59999ms, true},
        {"59 s left", 59s, true},
        {"expired 10 min ago", -10min, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        // The previous case moved the clock, so it goes back to noon; the expiry below is a fixed
        // time of 12:10:00.
        clock.setWall(QDateTime(QDate(2026, 1, 15), QTime(12, 0), zone));
        signIn(user(MiniCrmAccess{"old-token", "2026-01-15 12:10:00"}));
        // With 61 s before expiry the clock moves 8 min 59 s to 12:08:59; with -10 min it moves 20
        // min to 12:20:00, ten minutes past the expiry.
        clock.advance(10min - c.before); // virtual time moves towards the expiry
        auto repository = makeRepository();
        const User refreshed = startTask(repository->refreshUser()).get();
        ASSERT_TRUE(refreshed.miniCrmAccess);
        if (c.renews) {
            EXPECT_EQ(logins(), 1u);
            EXPECT_EQ(refreshed.miniCrmAccess->token, "crm-token-101");
            // The new expiry counts from the moment of renewal, not from the old expiry.
            EXPECT_EQ(refreshed.miniCrmAccess->expired,
                      clock.now().addSecs(3600).toString(MiniCrmAccess::expiredFormat()));
            EXPECT_EQ(users.getUser()->miniCrmAccess, refreshed.miniCrmAccess); // stored for every page
        } else {
            EXPECT_EQ(logins(), 0u);
            // Without a renewal the task still returns a complete user, equal to the stored one.
            EXPECT_EQ(refreshed, *users.getUser());
            EXPECT_EQ(refreshed.miniCrmAccess->token, "old-token");
        }
    }
}

TEST_F(MiniCrmAccessRenewal, UserWithoutAccessLogsIn)
{
    signIn(user(std::nullopt));
    // The temporary repository lives until the end of this full expression, so it outlasts the
    // task that get() waits for.
    EXPECT_EQ(startTask(makeRepository()->refreshUser()).get().miniCrmAccess->token, "crm-token-101");
    EXPECT_EQ(logins(), 1u);
}

TEST_F(MiniCrmAccessRenewal, UnreadableExpiryFailsWithoutARequest)
{
    // Each text breaks the expected form in one way: empty, a T between date and time, day first,
    // month 13, a two-digit year, no seconds, hour 25, and a trailing Z. An unreadable expiry is
    // an error, not a reason to renew.
    for (const char *expired :
         {"", "2026-01-15T13:00:00", "15.01.2026 13:00:00", "2026-13-01 10:00:00", "26-01-15 13:00:00",
          "2026-01-15 13:00", "2026-01-15 25:00:00", "2026-01-15 13:00:00Z"}) {
        SCOPED_TRACE(expired);
        signIn(user(MiniCrmAccess{"old-token", expired}));
        auto repository = makeRepository();
        auto probe = startTask(repository->refreshUser());
        EXPECT_EQ(failureOf(probe), "the stored mini-CRM access has no readable expiry");
        // The requests are not cleared between texts, so this covers every text tried so far.
        EXPECT_TRUE(fake.requests().empty());
    }
}

TEST_F(MiniCrmAccessRenewal, RenewedUserIsRebuiltFromItsStoredAccountKeepingItsOwnValues)
{
    // Half a minute left is under the one-minute limit, so the access is due for renewal.
    User signedIn = user(accessWith(30s));
    signedIn.employeeFio = QStringLiteral("Old Name"); // the stored settings hold the account's current copy
    signIn(signedIn);
    const User renewed = startTask(makeRepository()->refreshAccess()).get();

    // user() builds from the account in the test manager's data, so equality shows that account
    // fields come from the stored account, while status, SIP number and the CRM flag stay those of
    // the user.
    User expected = user(renewed.miniCrmAccess);
    EXPECT_EQ(renewed, expected);
    EXPECT_EQ(renewed.employeeFio, "Test Manager");
    EXPECT_EQ(renewed.appStatus, AppStatus::dnd1h);
    EXPECT_EQ(renewed.qelSip, "101-201");
    EXPECT_TRUE(renewed.crmIntegrationExists);
    EXPECT_EQ(*users.getUser(), renewed);
}

TEST_F(MiniCrmAccessRenewal, RefusedRenewalLeavesTheStoredUserAndSendsNoCrmRequest)
{
    // With 20 s left the CRM call has to log in first; the refusal then ends the task before the
    // CRM request is sent.
    const User signedIn = user(accessWith(20s));
    signIn(signedIn);
    fake.onRest("POST", "/mini-crm/api/login", FakeReply::json(Json{{"message", "API token revoked"}}));
    auto repository = makeRepository();
    EXPECT_EQ(failureMessage(startTask(repository->getCallerDataFromCRM("380441234567"))), "API token revoked");
    // The old access stays stored, although it is about to run out.
    EXPECT_EQ(*users.getUser(), signedIn);
    EXPECT_TRUE(fake.requestsFor("getCallerDataFromCRM").empty());
}

TEST_F(MiniCrmAccessRenewal, MissingPartsFailTheRenewal)
{
    const struct {
        const char *name;
        std::function<void()> prepare;
        const char *error;
        // Expected number of login requests: 0 where the missing part is noticed before the login,
        // 1 where it is noticed only afterwards.
        std::size_t logins;
    } cases[] = {
        {"no user",
         [this] {
             signIn(user(std::nullopt));
             users.clear();
         },
         "no signed-in user is stored", 0},
        {"no settings",
         [this] {
             signIn(user(std::nullopt));
             settings.clear();
         },
         "no settings are stored", 0},
        {"no API token",
         [this] {
             User u = user(std::nullopt);
             u.apiToken.reset();
             signIn(u);
         },
         "the signed-in user has no API token for the mini CRM", 0},
        {"account not in the settings",
         [this] {
             // signIn stores all accounts, so account 101 has to be removed after it. The login
             // itself does not need the stored account; rebuilding the user does, hence one login
             // and then a failure.
             signIn(user(std::nullopt));
             Settings stored = *settings.getSettings();
             std::erase_if(stored.accountsSettings.accounts, [](const Account &a) { return a.id == 101; });
             settings.setSettings(stored);
         },
         "the signed-in user's account is not in the stored settings", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        c.prepare();
        // Taken after prepare, so it is the state the failed renewal must leave; in the first case
        // that is no user at all.
        const std::optional<User> before = users.getUser();
        EXPECT_EQ(failureOf(startTask(makeRepository()->refreshUser())), c.error);
        EXPECT_EQ(logins(), c.logins);
        EXPECT_EQ(users.getUser(), before);
    }
}

TEST_F(MiniCrmAccessRenewal, SignOutWhileRenewingIsNotUndone)
{
    signIn(user(std::nullopt));
    // The delay keeps the login unanswered long enough for the sign-out to fall in the middle of
    // the renewal.
    fake.onRest("POST", "/mini-crm/api/login",
                FakeReply::json(Json{{"token", "crm-token-101"}}).after(std::chrono::milliseconds(300)));
    auto repository = makeRepository();
    auto probe = startTask(repository->refreshUser());
    // Clearing the user before the login has arrived could end in the "no signed-in user" failure
    // instead, which is a different path.
    ASSERT_TRUE(fake.waitForRequests(1));
    users.clear();
    EXPECT_EQ(failureOf(probe), "the signed-in user changed while the mini-CRM access was renewed");
    // Storing the renewed user here would sign the person in again.
    EXPECT_FALSE(users.getUser());
}

TEST_F(MiniCrmAccessRenewal, CrmRequestRenewsFirstWhenNeeded)
{
    signIn(user(accessWith(10s)));
    auto repository = makeRepository();
    EXPECT_EQ(startTask(repository->getCallerDataFromCRM("+380 44 123 45 67")).get().lastName, "Koval");
    // The order of the two requests matters, since the CRM request needs the access that the login
    // returns.
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].path, "/mini-crm/api/login");
    EXPECT_EQ(fake.requests()[1].rpcMethod, "getCallerDataFromCRM");
    EXPECT_EQ(fake.requests()[1].json["params"]["projectId"], "101");

    fake.clearRequests(); // the renewed access now has an hour left
    startTask(repository->getCallerDataFromCRM("380441234567")).get();
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].rpcMethod, "getCallerDataFromCRM");
}

TEST_F(MiniCrmAccessRenewal, AnalyticsUseTheStoredTessarinSettingsAndKey)
{
    signIn(user(accessWith(1h)));
    // Read back and changed after signIn, which writes default settings; the changed period and
    // limit must show up in the request.
    Settings stored = *settings.getSettings();
    stored.tessarinSettings.periodInDays = QStringLiteral("30");
    stored.tessarinSettings.sessionsLimit = QStringLiteral("5");
    settings.setSettings(stored);
    const TessarInfo info = startTask(makeRepository()->getQELTessarInfo(demo.knownClientId)).get();
    EXPECT_FALSE(info.isEmptyData());
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests()[0];
    EXPECT_EQ(request.header("apikey"), "kong-101");
    // Both sides are dumped, so the line breaks in the expected text do not count but the types
    // do: the period and limit travel as strings, the offset as a number.
    EXPECT_EQ(request.json["params"].dump(),
              Json::parse(R"({"projectId":"101","clientId":"1700000000.424242",
        "periodInDays":"30","allSessionsLimit":"5","allSessionsOffset":0})")
                  .dump());

    EXPECT_TRUE(startTask(makeRepository()->getQELTessarInfo("unknown-client")).get().isEmptyData());

    settings.clear();
    EXPECT_EQ(failureOf(startTask(makeRepository()->getQELTessarInfo("x"))), "no settings are stored");
    // The settings are still missing here, yet the error names the user: the user is looked up
    // before the settings.
    users.clear();
    EXPECT_EQ(failureOf(startTask(makeRepository()->getQELTessarInfo("x"))), "no signed-in user is stored");
}

TEST_F(MiniCrmAccessRenewal, ClientsPageIsEmptyWhenTheRenewalFails)
{
    signIn(user(accessWith(5s)));
    // A plain server error on the login; this call turns it into an empty page, where refreshUser
    // would fail its task.
    fake.onRest("POST", "/mini-crm/api/login", FakeReply::httpStatus(500));
    auto repository = makeRepository();
    EXPECT_EQ(startTask(repository->getClientsListOrEmpty()).get(), ClientsData{});
    EXPECT_EQ(fake.requests().size(), 1u); // the login only: no contacts request without an access

    // Restores the normal login reply, which the line above replaced with the failure.
    scriptCallerInfo(fake, manager, demo);
    repository = makeRepository(); // a fresh client: no back-off after the failure
    const ClientsData page = startTask(repository->getClientsListOrEmpty()).get();
    EXPECT_EQ(page.clients.size(), 3u);
    // The last request carries the token from the login just made, not "old-token".
    EXPECT_EQ(fake.requests().back().header("Authorization"), "Bearer crm-token-101");
}

TEST_F(MiniCrmAccessRenewal, ClientsPageWithoutAUserIsEmpty)
{
    // Having no user is also an empty page rather than an error, and nothing is sent.
    EXPECT_EQ(startTask(makeRepository()->getClientsListOrEmpty()).get(), ClientsData{});
    EXPECT_TRUE(fake.requests().empty());
}

TEST(MiniCrmAccessExpiry, ReadsTheLocalDateAndTimeInTheZone)
{
    // Warsaw is two hours ahead of UTC in July, so 10:00 there is 08:00 UTC; read in UTC the same
    // text means 10:00 UTC.
    const QTimeZone warsaw("Europe/Warsaw");
    const MiniCrmAccess access{"t", "2026-07-01 10:00:00"};
    ASSERT_TRUE(access.expiresAt(warsaw));
    EXPECT_EQ(access.expiresAt(warsaw)->toUTC(), QDateTime(QDate(2026, 7, 1), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(access.expiresAt(QTimeZone("UTC"))->toUTC(), QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC));
    // A time the clocks skip reads with the offset before the gap: 02:30 winter time is 03:30.
    EXPECT_EQ(MiniCrmAccess({"t", "2026-03-29 02:30:00"}).expiresAt(warsaw),
              QDateTime(QDate(2026, 3, 29), QTime(3, 30), warsaw));

    // One minute before the 10:00 expiry, the last moment at which the access is still kept.
    const QDateTime now(QDate(2026, 7, 1), QTime(9, 59), warsaw);
    EXPECT_FALSE(access.needsRenewal(now));            // 60 s left
    EXPECT_TRUE(access.needsRenewal(now.addMSecs(1))); // 59.999 s
    // The text is read in the zone of the moment given: in UTC the same instant has two hours more.
    EXPECT_FALSE(access.needsRenewal(now.addMSecs(1).toTimeZone(QTimeZone("UTC"))));
}

TEST(MiniCrmAccessExpiry, IssuedAccessEndsAnHourLater)
{
    // An hour after 23:30:15 on the last day of the year crosses into the next one, so day, month
    // and year must all carry over.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 30, 15), QTimeZone("Europe/Warsaw"));
    EXPECT_EQ(MiniCrmAccess::issued("tok", now), (MiniCrmAccess{"tok", "2027-01-01 00:30:15"}));
    EXPECT_EQ(MiniCrmAccess::issued("tok", now).toJson().dump(), R"({"expired":"2027-01-01 00:30:15","token":"tok"})");
}

} // namespace

#include "app/app_repositories.h"
#include "app/app_services.h"
#include "support/test_services.h"

namespace {

TEST_F(MiniCrmAccessRenewal, RegisteredRepositoryUsesTheStageAndTheRegisteredClock)
{
    TestAppConfig config(fake.baseUrl(), timers.source());
    TestServices system(config);
    AppServices services;
    // The registered services work on the fixture's store, which is why signIn below reaches them
    // and users sees what they write.
    system.provideTo(services, store);
    signIn(user(std::nullopt));

    auto &repository = services.get<TessarInfoRepository>();
    EXPECT_EQ(startTask(repository.getCallerDataFromCRM("380441234567")).get().firstName, "Iryna");
    // The renewal's expiry is an hour after the registered (virtual) clock, in the system's zone.
    EXPECT_EQ(
        users.getUser()->miniCrmAccess->expired,
        clock.now().toTimeZone(QTimeZone::systemTimeZone()).addSecs(3600).toString(MiniCrmAccess::expiredFormat()));

    const TessarInfo info = startTask(repository.getQELTessarInfo(demo.knownClientId)).get();
    // The link starts with the reports address of the configured stage, not with the fixture's
    // reportsUrl.
    EXPECT_TRUE(info.allSessions.at(0).sessionData.at(2).reportLink.startsWith(config.urls.stage().reportsUrl()
                                                                               + "call_log/101/client-card?uniqueId="));

    // The provider offered by itself is not the repository's.
    auto &standalone = services.get<MiniCrmAPIDataProvider>();
    // The user is read back from the store, because the one passed to signIn had no access; the
    // CRM call above added it.
    const ClientsData page = startTask(standalone.getClientsList(*users.getUser())).get();
    EXPECT_EQ(page.clients.size(), 3u);
}

} // namespace
