// The call history against the fake service: the two requests, the date window on a fixed clock
// and zone, failures and their texts, the API key kept out of the log, and the 5 s cache.
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "repositories/call_history_repository.h"
#include "support/directory_fixture.h"
#include "support/fake_call_history.h"

#include <QTcpServer>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Runs the provider and the repository against the scripted service, with virtual timers and a
// clock that tests can set. Providers and repositories are built on request, so each test, and
// often each case, starts with a new one.
class CallHistoryTest : public DirectoryFixture {
protected:
    // The service takes its present time from the fixture's clock before it is scripted, so its
    // calls and the provider's date window agree on what today is.
    CallHistoryTest()
    {
        history.now = clock.now();
        scriptCallHistory(fake, history);
    }

    // Holds the address of the fixture's clock, so the clock has to outlive the provider that uses
    // the environment.
    DateEnv env() { return DateEnv{&clock, zone}; }
    std::unique_ptr<CallHistoryDataProvider> newApi() { return newProvider<CallHistoryDataProvider>(env()); }
    // Each repository gets its own provider and starts with nothing cached, but all of them read
    // the fixture's users and settings.
    std::unique_ptr<CallHistoryRepository> newRepository()
    {
        return std::make_unique<CallHistoryRepository>(users, settings, newApi(), timers.source());
    }
    // Reads the stored settings, replaces the call history part and writes the rest back
    // unchanged. Settings must already be stored, because the optional is dereferenced without a
    // check.
    void storeCallHistorySettings(const QString &period, const QString &limit)
    {
        Settings stored = *settings.getSettings();
        stored.callHistorySettings = CallHistorySettings{period, limit};
        settings.setSettings(stored);
    }

    // The expected timestamps in this suite are worked out for this zone: UTC+2 in winter and
    // UTC+3 in summer.
    QTimeZone zone{"Europe/Kyiv"};
    FakeCallHistory history;
};

// Compares the raw query text, so both the order of the keys and the encoding count: the equals
// sign inside the filter becomes %3D, the commas between the fields %2C and the blank in the order
// %20.
TEST_F(CallHistoryTest, OwnCallsAreAskedForWithTheQueryInItsOrderAndEncoded)
{
    auto api = newApi();
    const auto calls = startTask(api->getMyCallList("7", "25", "201", "kong-101")).get();
    // Stops the test when nothing was sent, since front() on an empty list is undefined.
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "GET");
    EXPECT_EQ(request.path, "/calls/list");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.header("auth-key"), "") << "the key travels in the query only";
    // 2026-01-15 12:00 minus 7 days.
    EXPECT_EQ(request.rawQuery,
              "from=2026-01-08&filters=employee_number%3D201&auth-key=kong-101"
              "&fields=client_id%2Ccalldate%2Ccaller%2Cdst%2Cdisposition%2Cbillsec%2Ccall_type"
              "%2Cclient_name%2Cqndrv_contact_id&limit=25&order=calldate%20desc");
    // The five calls of the last 7 days, newest first; the null name of the internal call is "".
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].clientName, "Olena Kovalenko");
    EXPECT_EQ(calls[2].callType, "local");
    EXPECT_EQ(calls[2].clientName, "");
    EXPECT_EQ(calls[3].callType, "transitin");
}

// Here the query is decoded again and compared with what went in, so the check is about values
// surviving the trip and not about one particular spelling of the encoding.
TEST_F(CallHistoryTest, QueryValuesThatNeedEncodingArriveUnchanged)
{
    // Each character can go wrong in its own way: an ampersand or equals sign would split the
    // value, a plus may be read back as a blank, a percent sign starts an escape and the accented
    // letter takes more than one byte.
    const QString key = QStringLiteral("k&y=1+2/3 é%");
    const QString extension = QStringLiteral("20 1&x=y");
    auto api = newApi();
    startTask(api->getMyCallList("7", "25", extension, key)).wait();
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.queryValue("auth-key"), key);
    EXPECT_EQ(request.queryValue("filters"), QStringLiteral("employee_number=") + extension);
    EXPECT_EQ(request.queryValue("order"), "calldate desc");
    // The six are from, filters, auth-key, fields, limit and order. An ampersand left bare in the
    // key or the extension would add a seventh.
    EXPECT_EQ(request.query.queryItems().size(), 6) << "no value spilled into another key";
}

// Missed calls come through a JSON-RPC call on another path, and here the key travels in a header
// instead of the query.
TEST_F(CallHistoryTest, MissedCallsAreAskedForWithTheRequestOfTheService)
{
    auto api = newApi();
    // The two numbers are the project and the user, in that order; the expected parameters below
    // would show them swapped.
    const auto calls = startTask(api->getMissedCallList("7", "25", 101, 5001, "kong-101")).get();
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "POST");
    EXPECT_EQ(request.path, "/json-rpc/external");
    EXPECT_EQ(request.header("apikey"), "kong-101");
    // 2026-01-09 00:00 to 2026-01-15 23:59:59 in Kyiv (UTC+2).
    const Json expected{{"id", 1},
                        {"jsonrpc", "2.0"},
                        {"method", "getDataForMissedCallsForQEL"},
                        {"params",
                         {{"projectId", 101},
                          {"userId", 5001},
                          {"date", {1767909600, 1768514399}},
                          {"orderBy", {{"column", "calldate"}, {"direction", "DESC"}}},
                          {"limit", {0, 25}}}}};
    EXPECT_EQ(request.json, expected);
    // dump() without arguments writes no blanks or line breaks, so the body has to be compact as
    // well as in this order.
    EXPECT_EQ(request.body, QByteArray::fromStdString(expected.dump())) << "keys in the service's order";
    // Needed on top of the comparison above, because the JSON library treats 1 and 1.0 as equal.
    EXPECT_TRUE(request.json["id"].is_number_integer()) << "the id is the number 1";
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].caller, "+380671112233");
    // A call without a client name arrives with an empty string, so users of the list need no null
    // check.
    EXPECT_EQ(calls[1].clientName, "");
    EXPECT_EQ(calls[2].clientName, "");
}

// The window is whole calendar days in the local zone, today included, also across the change to
// summer time (2026-03-29 in Kyiv); the own-calls date is today minus that many days.
TEST_F(CallHistoryTest, DateWindowOnAFixedClockAndZone)
{
    // The two requests count days differently. With period 7 on 15 January the missed calls start
    // on the 9th, seven days with today included, while the own calls start on the 8th. Period 1
    // shortly after midnight gives the missed calls today alone, 86399 seconds from first to last.
    // The March window is 601199 seconds long, one hour short of seven full days, so adding
    // multiples of 86400 would give a wrong start.
    const struct {
        QDateTime now;
        const char *period;
        std::int64_t from;
        std::int64_t to;
        const char *fromDate;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 15), QTime(12, 0), zone), "7", 1767909600, 1768514399, "2026-01-08"},
        {QDateTime(QDate(2026, 1, 15), QTime(0, 30), zone), "1", 1768428000, 1768514399, "2026-01-14"},
        // From 2026-03-25 00:00 +02:00 to 2026-03-31 23:59:59 +03:00.
        {QDateTime(QDate(2026, 3, 31), QTime(10, 0), zone), "7", 1774389600, 1774990799, "2026-03-24"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + " period " + c.period);
        // Set before the provider is built and asked, so that both requests are dated by this
        // case's time.
        clock.setWall(c.now);
        // Without this the fixed positions 0 and 1 below would still point at the first case's
        // requests.
        fake.clearRequests();
        auto api = newApi();
        // Waited for before the next one starts, which fixes the order: missed calls first, own
        // calls second.
        startTask(api->getMissedCallList(c.period, "25", 101, 5001, "kong-101")).wait();
        startTask(api->getMyCallList(c.period, "25", "201", "kong-101")).wait();
        ASSERT_EQ(fake.requests().size(), 2u);
        EXPECT_EQ(fake.requests()[0].json["params"]["date"], Json({c.from, c.to}));
        EXPECT_EQ(fake.requests()[1].queryValue("from"), c.fromDate);
    }
}

// Sends the same kind of failure to both requests and compares the texts, which can differ. An
// object with neither result nor error is just not a list to the own calls, but an unexpected
// error to the JSON-RPC side. An error object likewise gives its message for the missed calls
// alone.
TEST_F(CallHistoryTest, ProviderFailuresAndTheirTexts)
{
    // A row whose client_id is the number 5 lacks the other fields too, yet it is reported for its
    // type; a row with a proper but lonely client_id is reported for what is missing. The two
    // cases keep these texts apart.
    const struct {
        const char *name;
        FakeReply ownCalls;
        FakeReply missedCalls;
        const char *ownFailure;    // nullptr: the own calls are read
        const char *missedFailure; // nullptr: the missed calls are read
    } cases[] = {
        {"status 500", FakeReply::httpStatus(500), FakeReply::httpStatus(500), "Internal Server Error",
         "Internal Server Error"},
        {"status 401", FakeReply::httpStatus(401), FakeReply::httpStatus(401), "Unauthorized request error occurred",
         "Unauthorized request error occurred"},
        {"broken JSON", FakeReply::raw("[{\"client_id\":", "application/json"),
         FakeReply::raw("{\"result\":[", "application/json"), "Format error occurred", "Format error occurred"},
        {"an html page", FakeReply::raw("<html></html>"), FakeReply::raw("<html></html>"), "Unable to process the data",
         "Unable to process the data"},
        {"an error reply", FakeReply::json(Json{{"error", {{"code", 1}, {"message", "Denied"}}}}),
         FakeReply::error(-32000, "Project is blocked"), "Unable to process the data", "Project is blocked"},
        {"null result", FakeReply::json(nullptr), FakeReply::result(nullptr), "Unable to process the data",
         "Unable to process the data"},
        {"neither result nor error", FakeReply::json(Json::object()), FakeReply::json(Json{{"id", 1}}),
         "Unable to process the data", "Unexpected error occurred"},
        {"a row of the wrong type", FakeReply::json(Json::array({Json{{"client_id", 5}}})),
         FakeReply::result(Json::array({Json{{"client_id", 5}}})), "Unable to process the data",
         "Unable to process the data"},
        {"a row missing a field", FakeReply::json(Json::array({Json{{"client_id", ""}}})),
         FakeReply::result(Json::array({Json{{"client_id", ""}}})), "Unexpected error occurred",
         "Unexpected error occurred"},
        {"a row that is not an object", FakeReply::json(Json::array({1})), FakeReply::result(Json::array({"x"})),
         "Unable to process the data", "Unable to process the data"},
        {"empty lists", FakeReply::json(Json::array()), FakeReply::result(Json::array()), nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripting a path or method again replaces its earlier reply, so each case sees its own
        // pair.
        fake.onRest("GET", "/calls/list", c.ownCalls);
        fake.onRpc("getDataForMissedCallsForQEL", c.missedCalls, "/json-rpc/external");
        auto api = newApi();
        auto own = startTask(api->getMyCallList("7", "25", "201", "kong-101"));
        ASSERT_TRUE(own.wait());
        // The same client: after a failure the next request first waits its back-off.
        auto missed = startTask(api->getMissedCallList("7", "25", 101, 5001, "kong-101"));
        // The wait is for the task to be done and not for a request, because the back-off delays
        // the sending itself.
        ASSERT_TRUE(settleUntil([&] { return missed.isDone(); }));
        // A null text means success, and the one case that has it sends empty lists, so the list
        // read must be empty too.
        if (c.ownFailure)
            EXPECT_EQ(failureMessage(own), c.ownFailure);
        else
            EXPECT_TRUE(own.result().empty());
        if (c.missedFailure)
            EXPECT_EQ(failureMessage(missed), c.missedFailure);
        else
            EXPECT_TRUE(missed.get().empty());
    }
}

// Period and limit are stored as text, and both requests must refuse what is not a whole number
// before they build anything.
TEST_F(CallHistoryTest, PeriodAndLimitMustBeWholeNumbers)
{
    // Besides words, fractions and empty text, the cases cover a leading blank, which is not
    // trimmed, and 99999999999, which is all digits but greater than 2147483647, the largest
    // 32-bit integer.
    const struct {
        const char *period;
        const char *limit;
    } cases[] = {{"seven", "25"}, {"7", "25.5"}, {"", "25"}, {"7", ""}, {" 7", "25"}, {"99999999999", "25"}};
    auto api = newApi();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.period) + "/" + c.limit);
        EXPECT_EQ(failureMessage(startTask(api->getMyCallList(c.period, c.limit, "201", "kong-101"))),
                  "Unexpected error occurred");
        EXPECT_EQ(failureMessage(startTask(api->getMissedCallList(c.period, c.limit, 101, 5001, "kong-101"))),
                  "Unexpected error occurred");
    }
    // Checked once after the loop, so it covers both requests of all the cases.
    EXPECT_TRUE(fake.requests().empty()) << "nothing is sent";
}

// The key is part of the own-calls address: neither successes nor any kind of failure may write
// it to a log line.
TEST_F(CallHistoryTest, TheApiKeyNeverReachesALogLine)
{
    // Letters, digits and hyphens are not changed by percent encoding, so a plain text search also
    // finds the key inside a logged address.
    const QString key = QStringLiteral("SECRET-KEY-7f3a");
    // The service is scripted again with this key, so the two successful requests below are made
    // with it as well.
    history.authKey = key;
    scriptCallHistory(fake, history);
    // Listening briefly obtains a port that was free; once the server is closed, nobody answers
    // there and a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedUrl = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    // Captures from before the first request to the end, so successes and failures land in one
    // log.
    LogCapture logs;
    {
        auto api = newApi();
        EXPECT_EQ(startTask(api->getMyCallList("7", "25", "201", key)).get().size(), 5u);
        EXPECT_EQ(startTask(api->getMissedCallList("7", "25", 101, 5001, key)).get().size(), 3u);
    }
    // Four ways for an answer to go wrong: an error status, broken JSON, a body that stops halfway
    // and a row of the wrong type. Each is read by a different part of the path and could log the
    // address in its own way.
    const FakeReply failures[] = {FakeReply::httpStatus(500), FakeReply::raw("{", "application/json"),
                                  FakeReply::cutMidBody(), FakeReply::json(Json::array({Json{{"client_id", 1}}}))};
    for (const FakeReply &reply : failures) {
        fake.onRest("GET", "/calls/list", reply);
        auto api = newApi();
        // Only that it failed matters here; the texts have their own test. The comparison keeps a
        // request that unexpectedly succeeds from passing as a failure.
        EXPECT_NE(failureMessage(startTask(api->getMyCallList("7", "25", "201", key))), "<no failure>");
    }
    {
        fake.onRest("GET", "/calls/list", FakeReply::neverAnswer());
        auto api = newApi();
        auto probe = startTask(api->getMyCallList("7", "25", "201", key));
        // The request has to be under way before time is moved, or the 20 seconds could pass
        // before its timeout has started.
        ASSERT_TRUE(fake.waitForRequests(fake.requests().size() + 1));
        timers.advance(20s);
        EXPECT_EQ(failureMessage(probe), "Connection receive timeout");
    }
    {
        // Built by hand and not with newApi(), because it needs the refused address in place of
        // the service's.
        auto api = std::make_unique<CallHistoryDataProvider>(newClient(), refusedUrl, env());
        EXPECT_EQ(failureMessage(startTask(api->getMyCallList("7", "25", "201", key))), "No internet connection");
    }
    // Four bad replies, one timeout and one refused connection make six. The count also shows that
    // the failures were really logged, without which the search for the key would prove nothing.
    EXPECT_EQ(logs.matching("[E]").filter("CallHistoryDataProvider:getMyCallList").size(), 6);
    // Goes through lines of any level, not just the errors counted above.
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
}

// Uses a period and limit of its own, so values built into the code instead of read from the
// settings would show.
TEST_F(CallHistoryTest, LoadAsksForOwnCallsThenMissedCallsWithTheStoredSettings)
{
    storeCallHistorySettings("3", "2");
    auto repository = newRepository();
    const CallHistory loaded = startTask(repository->getCallHistoryList()).get();
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].path, "/calls/list");
    EXPECT_EQ(fake.requests()[0].queryValue("limit"), "2");
    // 2026-01-15 minus the stored 3 days.
    EXPECT_EQ(fake.requests()[0].queryValue("from"), "2026-01-12");
    EXPECT_EQ(fake.requests()[0].queryValue("filters"), "employee_number=201");
    EXPECT_EQ(fake.requests()[1].rpcMethod, "getDataForMissedCallsForQEL");
    EXPECT_EQ(fake.requests()[1].json["params"]["limit"], Json({0, 2}));
    // The service applies the limit of 2 to both lists, which otherwise hold five and three calls.
    ASSERT_EQ(loaded.myCalls.size(), 2u);
    ASSERT_EQ(loaded.missedCalls.size(), 2u);
    EXPECT_EQ(loaded.myCalls[0].dst, "+380441234567");
    EXPECT_EQ(loaded.missedCalls[1].caller, "+14155550199");
}

// Each block breaks one thing and the first two put it back afterwards, so a block fails for its
// own reason and not for that of the block before it.
TEST_F(CallHistoryTest, LoadFailures)
{
    {
        SCOPED_TRACE("no user");
        users.clear();
        auto repository = newRepository();
        auto probe = startTask(repository->getCallHistoryList());
        // The task has to finish with an error; a load that kept waiting for a user would stop the
        // test here.
        ASSERT_TRUE(probe.wait());
        EXPECT_TRUE(probe.error());
        users.setUser(signedInUser());
    }
    {
        SCOPED_TRACE("no settings");
        settings.clear();
        auto repository = newRepository();
        auto probe = startTask(repository->getCallHistoryList());
        ASSERT_TRUE(probe.wait());
        EXPECT_TRUE(probe.error());
        settings.setDefaultSettings();
    }
    // Covers both blocks above: a missing user or missing settings is noticed before anything is
    // sent.
    EXPECT_TRUE(fake.requests().empty());
    {
        SCOPED_TRACE("own calls fail: the missed calls are not asked for");
        fake.onRest("GET", "/calls/list", FakeReply::httpStatus(503));
        auto repository = newRepository();
        EXPECT_EQ(failureMessage(startTask(repository->getCallHistoryList())), "Service unavailable");
        // The load runs its requests one after the other, so a failed first request leaves the
        // count at one.
        EXPECT_EQ(fake.requests().size(), 1u);
    }
    {
        SCOPED_TRACE("missed calls fail: the own calls read are dropped");
        // Scripting the whole history restores the own calls that the block above broke. The
        // failing reply must come after it, or it would be overwritten.
        scriptCallHistory(fake, history);
        fake.onRpc("getDataForMissedCallsForQEL", FakeReply::error(-32000, "Project is blocked"), "/json-rpc/external");
        fake.clearRequests();
        auto repository = newRepository();
        EXPECT_EQ(failureMessage(startTask(repository->getCallHistoryList())), "Project is blocked");
        // Both requests went out, yet the caller gets the error alone and no half-filled history.
        EXPECT_EQ(fake.requests().size(), 2u);
    }
}

TEST_F(CallHistoryTest, CachedForFiveSecondsThenRefreshedInTheBackground)
{
    // One repository for the whole test, as the cache lives in it.
    auto repository = newRepository();
    // The helper runs the shared cache scenario: it gets a way to read with a callback for the
    // late value, a way to change what the service answers, and the number 2, which matches the
    // two requests of one load.
    expectFiveSecondCache<CallHistory>(
        timers, fake,
        [&](std::function<void(const CallHistory &)> deferred) {
            return repository->getCachedCallHistoryList(std::move(deferred));
        },
        [&] {
            // Taking one call away makes the new history differ from the cached one, so the
            // refreshed value can be told from the old.
            FakeCallHistory changed = history;
            changed.myCalls.erase(changed.myCalls.begin());
            scriptCallHistory(fake, changed);
        },
        2);
}

// A server that fails: a read after a good load still gets the last good value at once while the
// refresh fails in the background; the failed refresh empties the cache, so the next read loads
// and reports the classified error.
TEST_F(CallHistoryTest, FailingServerAndTheCache)
{
    // Each case fails the missed calls, the second request of a load. The own calls keep working,
    // so a refresh gets halfway before it fails.
    const struct {
        const char *name;
        FakeReply reply;
        const char *text;
    } cases[] = {
        {"error reply", FakeReply::error(-32000, "Temporarily unavailable"), "Temporarily unavailable"},
        {"status 500", FakeReply::httpStatus(500), "Internal Server Error"},
        {"broken JSON", FakeReply::raw("{\"result\": [", "application/json"), "Format error occurred"},
        {"no answer", FakeReply::neverAnswer(), "Connection receive timeout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the failing reply of the case before, since the first load has to succeed.
        scriptCallHistory(fake, history);
        fake.clearRequests();
        // New for each case, so the wait for the cache's error line cannot be satisfied by a line
        // from an earlier one.
        LogCapture logs;
        auto repository = newRepository();
        const CallHistory good = startTask(repository->getCachedCallHistoryList()).get();

        fake.onRpc("getDataForMissedCallsForQEL", c.reply, "/json-rpc/external");
        // One second past the five of the cache, so the next read finds its value out of date.
        timers.advance(6s);
        auto stale = startTask(repository->getCachedCallHistoryList());
        // Done at once, without settling: the old value is handed out while the refresh is still
        // to come.
        ASSERT_TRUE(stale.isDone());
        EXPECT_EQ(stale.result(), good);
        // Two requests from the first load and two from the refresh.
        ASSERT_TRUE(fake.waitForRequests(4));
        // The log line shows that the refresh has failed. Reading before it could still return the
        // old value and miss the emptied cache.
        ASSERT_TRUE(settleUntil([&] { return !logs.matching("CallbackCache:onError").isEmpty(); }));

        auto next = startTask(repository->getCachedCallHistoryList());
        EXPECT_FALSE(next.isDone()) << "the cache is empty: the read waits for a load";
        ASSERT_TRUE(settleUntil([&] { return next.isDone(); }));
        EXPECT_EQ(failureMessage(next), c.text);
        // Three loads of two requests each. The failed refresh was not repeated by itself, and the
        // last read made exactly one new load.
        EXPECT_EQ(fake.requests().size(), 6u);
    }
}

} // namespace
