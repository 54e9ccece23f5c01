/*
 * Runs the login and authSips calls against the fixture's fake service and checks both ends: the
 * JSON that went out, and the accounts, SIP password or failure that came back. Expected digests
 * are worked out from the same test clock the calls use, so the comparisons hold only while that
 * clock gives one timestamp. Failures pass through one helper that reduces them to a message and a
 * refused flag. The last test needs no service and checks the account ordering on its own.
 */
#include "signin_fixture.h"

#include "core/app_version.h"
#include "models/helpers/crypto_helper.h"

using namespace merrow;
using namespace merrow::test;

namespace {

class SignInCalls : public SignInFixture {
protected:
    // The failure of a finished call: its message and whether it was a refusal.
    template <class T>
    static std::pair<QString, bool> failureOf(const TaskProbe<T> &probe)
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. A timeout is therefore recorded and the code still goes on to result().
        EXPECT_TRUE(probe.wait());
        try {
            probe.result();
        } catch (const SignInRefused &e) {
            // Handlers are tried in order, so this one must stay first: a MessageException handler
            // above it would catch any refusal derived from that type and report false.
            return {e.message(), true};
        } catch (const MessageException &e) {
            return {e.message(), false};
        } catch (...) {}
        // Reached both when the call succeeded and when it threw something else. The empty pair
        // lets the caller's comparisons go on after the recorded failure.
        ADD_FAILURE() << "not a MessageException";
        return {};
    }
};

// Fills just the fields the ordering cases vary; the rest of the account keeps its defaults.
Account account(long long id, const char *host, QStringList sips)
{
    Account a;
    a.id = id;
    a.host = QString::fromLatin1(host);
    a.sipForQel = std::move(sips);
    return a;
}

} // namespace

// An email login hashes the MD5 of the bare password, while a SIP account name hashes the MD5 of
// "name:realm:password". Both then append the timestamp and take SHA-256, so mixing up the two
// kinds gives a different digest.
TEST_F(SignInCalls, LoginSendsTheDigestOfItsLoginKind)
{
    const QString timestamp = getTimestamp(clock);
    const struct {
        QString login;
        QString digest;
    } cases[] = {
        {manager.email, sha256Hex(md5Hex(manager.password) + timestamp)},
        {manager.sipAccountName,
         sha256Hex(md5Hex(manager.sipAccountName + ":" + manager.sipRealm + ":" + manager.password) + timestamp)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        // Without this the second round would find two requests, and front() would still be the
        // first login's.
        fake.clearRequests();
        const auto accounts = startTask(makeApi()->login(c.login, manager.password)).get();
        EXPECT_EQ(accounts.size(), 3u);
        ASSERT_EQ(fake.requests().size(), 1u);
        const FakeRequest &request = fake.requests().front();
        EXPECT_EQ(request.path, "/jyx");
        // Compared as serialised text, so an additional field, a missing one or a changed type
        // fails too: the id has to be the string "1", not a number.
        EXPECT_EQ(request.json.dump(),
                  Json({{"id", "1"},
                        {"method", "qelApplicationGetSips"},
                        {"params",
                         {{"timestamp", timestamp.toStdString()},
                          {"loginType", "credentials"},
                          {"data", {{"login", c.login.toStdString()}, {"password", c.digest.toStdString()}}},
                          {"platform", buildPlatform().toStdString()}}}})
                      .dump());
    }
}

TEST_F(SignInCalls, AuthSipsSendsTheChosenLoginAndGivesItsSipPassword)
{
    const QString password =
        startTask(makeApi()->authSips(manager.email, manager.password, QStringList{"102-301"})).get();
    EXPECT_EQ(password, manager.sipPassword);
    const FakeJson params = fake.requestsFor("qelApplicationAuthSips").front().json["params"];
    EXPECT_EQ(params.dump(),
              Json({{"timestamp", getTimestamp(clock).toStdString()},
                    {"loginType", "credentials"},
                    {"sips", {"102-301"}},
                    {"data",
                     {{"login", manager.email.toStdString()},
                      {"password", getPAEncodedPassword(manager.password, clock).toStdString()}}}})
                  .dump());
}

// The refused flag matters as much as the text, since revalidation in the repository signs the
// user out on a refusal but not on a server failure. A 401 counts as a refusal, a 500 or an
// unreadable account does not.
TEST_F(SignInCalls, FailuresCarryTheServersOrTheClassifiedMessage)
{
    const struct {
        const char *name;
        std::optional<FakeReply> getSips; // none: the scripted manager answers
        QString password;
        QString message;
        bool refused;
    } cases[] = {
        {"wrong password", std::nullopt, "wrong-password", "Incorrect login or password", true},
        {"unauthorised status", FakeReply::httpStatus(401), manager.password, "Unauthorized request error occurred",
         true},
        {"server failure", FakeReply::httpStatus(500), manager.password, "Internal Server Error", false},
        {"account of the wrong shape", FakeReply::result(FakeJson::array({FakeJson{{"id", "x"}}})), manager.password,
         "Unable to process the data", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.getSips)
            fake.onRpc("qelApplicationGetSips", *c.getSips);
        const auto [message, refused] = failureOf(startTask(makeApi()->login(manager.email, c.password)));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(SignInCalls, AuthSipsWithAnEmptyResultOrAnUnknownLoginFails)
{
    auto unknown = failureOf(startTask(makeApi()->authSips(manager.email, manager.password, QStringList{"999"})));
    EXPECT_EQ(unknown, std::make_pair(QStringLiteral("SIP account not found"), true));
    // Set only now, as the unknown login above must be turned down by the scripted manager.
    fake.onRpc("qelApplicationAuthSips", FakeReply::result(FakeJson::array()));
    auto empty = failureOf(startTask(makeApi()->authSips(manager.email, manager.password, QStringList{"101-201"})));
    EXPECT_EQ(empty, std::make_pair(QStringLiteral("Unable to process the data"), false));
}

TEST_F(SignInCalls, NeitherThePasswordNorItsDigestReachesTheLog)
{
    LogCapture capture;
    startTask(makeApi()->login(manager.email, manager.password)).get();
    // The refusal is expected, so this waits for the end and leaves the outcome unread.
    startTask(makeApi()->login(manager.email, QStringLiteral("wrong-password"))).wait();
    const QString digest = getPAEncodedPassword(manager.password, clock);
    // With no captured lines the loop below would pass without checking anything.
    EXPECT_FALSE(capture.lines().isEmpty());
    for (const QString &line : capture.lines()) {
        EXPECT_FALSE(line.contains(manager.password)) << line.toStdString();
        EXPECT_FALSE(line.contains(digest)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("wrong-password"))) << line.toStdString();
    }
}

// Ties must keep their order: with hosts a, b, a, b for ids 1 to 4, the b.com pair 2, 4 comes
// first and the a.com pair 1, 3 follows. Case counts as well: "B" has a lower code than "a", so in
// descending order a.com precedes B.com.
TEST(SignInAccountOrder, LoginsByHostDescendingThenAccountsWithoutLoginsInServerOrder)
{
    const struct {
        const char *name;
        std::vector<Account> given;
        std::vector<long long> ids;
    } cases[] = {
        {"hosts descending",
         {account(1, "a.com", {"1"}), account(2, "c.com", {"2"}), account(3, "b.com", {"3"})},
         {2, 3, 1}},
        {"equal hosts keep the server order",
         {account(1, "a.com", {"1"}), account(2, "b.com", {"2"}), account(3, "a.com", {"3"}),
          account(4, "b.com", {"4"})},
         {2, 4, 1, 3}},
        {"accounts without logins go last in server order",
         {account(1, "z.com", {}), account(2, "a.com", {"2"}), account(3, "y.com", {}), account(4, "b.com", {"4"})},
         {4, 2, 1, 3}},
        {"upper case sorts before lower case", {account(1, "B.com", {"1"}), account(2, "a.com", {"2"})}, {2, 1}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // sortAccounts reorders in place and the table is const, hence the copy.
        std::vector<Account> accounts = c.given;
        AuthenticationAPIDataProvider::sortAccounts(accounts);
        std::vector<long long> ids;
        for (const Account &a : accounts)
            ids.push_back(a.id);
        EXPECT_EQ(ids, c.ids);
    }
}
