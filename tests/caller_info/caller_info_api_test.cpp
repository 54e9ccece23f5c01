/*
 * Checks what two data providers put on the wire and how they read the answers, with a fake server
 * standing in for the analytics, CRM and mini CRM services. A test scripts a reply where the
 * default one will not do, runs a provider call through startTask, then compares the returned
 * record or failure message, and often the request that the fake recorded. The table tests repeat
 * this for a list of replies and name the current row with SCOPED_TRACE. The fake, the clock and
 * the provider factories come from the fixture, so a reply set on the fake must be in place before
 * the call starts.
 */
#include "caller_info_fixture.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class CallerInfoApi : public CallerInfoFixture {};

TEST_F(CallerInfoApi, AnalyticsRequestCarriesTheKeyAndTypedParams)
{
    auto provider = makeTessarInfo();
    const TessarInfo info =
        startTask(provider->getQELTessarInfoData("101", demo.knownClientId, "7", "10", "kong-101")).get();
    EXPECT_EQ(info.city, "Kyiv");
    ASSERT_EQ(info.allSessions.size(), 2u);
    EXPECT_EQ(info.allSessions[0].sessionData[2].reportLink,
              "https://reports.example.com/call_log/101/client-card?uniqueId=1700001234.77&linkedId=1700001234.77"
              "&clientId=1700000000.424242");

    // Stops the test here if nothing was sent, since front() on an empty list is undefined.
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "POST");
    EXPECT_EQ(request.path, "/qel-analytics/api_v2");
    // Comparing the dumped text pins the JSON types as well as the values: projectId and
    // periodInDays must be text, while allSessionsOffset must be the number 0. Parsing the
    // expected text first removes its line break and spacing from the comparison.
    EXPECT_EQ(request.json.dump(),
              Json::parse(R"({"id":"999","jsonrpc":"2.0","method":"getQelTessarinData",
        "params":{"projectId":"101","clientId":"1700000000.424242","periodInDays":"7","allSessionsLimit":"10",
        "allSessionsOffset":0}})")
                  .dump());
    EXPECT_EQ(request.header("apikey"), "kong-101");
    // The value alone would not reveal a header that was sent twice.
    EXPECT_EQ(request.headerCount("apikey"), 1);
}

// Two replies count as no data rather than failure: the numeric error code 32404 and an empty
// result object. The same code as the text "32404" is an ordinary error and surfaces its message.
// A null result and an absent result also differ: the first cannot be processed, the second is
// unexpected, as is an error with no message.
TEST_F(CallerInfoApi, AnalyticsReplies)
{
    const struct {
        const char *name;
        FakeReply reply;
        bool empty; // succeeds with an empty record
        // Null in the rows that succeed, so the loop must branch on empty before it compares
        // messages.
        const char *failure;
    } cases[] = {
        {"no data", FakeReply::error(32404, "Data not found"), true, nullptr},
        {"no data code as text", FakeReply::error("32404", "Data not found"), false, "Data not found"},
        {"other error", FakeReply::error(-32000, "Project is blocked"), false, "Project is blocked"},
        {"error without message", FakeReply::json(Json{{"id", "999"}, {"error", {{"code", 1}}}}), false,
         "Unexpected error occurred"},
        {"empty result", FakeReply::result(Json::object()), true, nullptr},
        {"null result", FakeReply::result(nullptr), false, "Unable to process the data"},
        {"no result", FakeReply::json(Json{{"id", "999"}, {"jsonrpc", "2.0"}}), false, "Unexpected error occurred"},
        {"malformed record", FakeReply::result(Json{{"browser", 5}}), false, "Unable to process the data"},
        {"status 500", FakeReply::httpStatus(500), false, "Internal Server Error"},
        {"status 401", FakeReply::httpStatus(401), false, "Unauthorized request error occurred"},
        {"broken JSON", FakeReply::raw("{\"id\":", "application/json"), false, "Format error occurred"},
        {"html page", FakeReply::raw("<html>busy</html>"), false, "Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("getQelTessarinData", c.reply);
        // A new provider for each row keeps state from an earlier call, such as a remembered key,
        // out of the next one.
        auto provider = makeTessarInfo();
        auto probe = startTask(provider->getQELTessarInfoData("101", "x", "7", "10", "kong-101"));
        if (c.empty)
            EXPECT_TRUE(probe.get().isEmptyData());
        else
            EXPECT_EQ(failureMessage(probe), c.failure);
    }
}

TEST_F(CallerInfoApi, AnalyticsThatNeverAnswerTimesOut)
{
    fake.onRpc("getQelTessarinData", FakeReply::neverAnswer());
    // Locals are destroyed in reverse order, so declaring the clock and timers first keeps them
    // alive until the probe and provider that depend on them are gone.
    VirtualClock requestClock;
    VirtualTimers requestTimers(requestClock);
    auto provider = makeTessarInfo(&requestTimers);
    auto probe = startTask(provider->getQELTessarInfoData("101", "x", "7", "10", "kong-101"));
    // Time may move only after the request has reached the fake; advancing earlier could pass
    // before the timeout is running.
    ASSERT_TRUE(fake.waitForRequests(1));
    // The limit is exactly 20 seconds: at 19999 ms the task is still pending, and one more
    // millisecond makes 20000 and fails it.
    requestTimers.advance(19999ms);
    EXPECT_FALSE(probe.isDone());
    requestTimers.advance(1ms);
    EXPECT_EQ(failureMessage(probe), "Connection receive timeout");
}

// The provider keeps the key given to the analytics call and adds it to later CRM calls, so all
// three calls must go through the same provider in this order.
TEST_F(CallerInfoApi, CrmRequestCarriesTheAnalyticsKeyOnlyAfterAnAnalyticsRequest)
{
    auto provider = makeTessarInfo();
    const CRMCallData first = startTask(provider->getCallerDataFromCRM("101", "+380 44 123 45 67")).get();
    EXPECT_EQ(first.getClientName(), "Iryna Petrivna Koval");
    EXPECT_EQ(first.getOrganizationsNames(), "Nordlicht GmbH");
    startTask(provider->getQELTessarInfoData("101", "x", "7", "10", "kong-101")).get();
    startTask(provider->getCallerDataFromCRM("101", "+380441234567")).get();

    // Three requests were sent, but filtering by method leaves the two CRM ones, so index 0 is the
    // call before the analytics request and index 1 the call after it.
    const auto crm = fake.requestsFor("getCallerDataFromCRM");
    ASSERT_EQ(crm.size(), 2u);
    EXPECT_EQ(crm[0].path, "/jyx-pi/api/start");
    EXPECT_EQ(crm[0].json.dump(),
              Json::parse(R"({"id":"999","jsonrpc":"2.0","method":"getCallerDataFromCRM",
        "params":{"projectId":"101","callerId":"380441234567","leadId":null,"contactId":null}})")
                  .dump());
    EXPECT_EQ(crm[0].headerCount("apikey"), 0);
    EXPECT_EQ(crm[1].header("apikey"), "kong-101");
}

// In a number with asterisks the short outer parts are dropped: "12*380 44 123 45 67*3" gives
// 380441234567, without the 12 or the 3. A hyphen only separates digits, so "101-201" becomes
// 101201. Text with letters, such as "manager01", passes through whole instead of being cut to 01.
TEST_F(CallerInfoApi, CrmCallerIdIsTheDigitsOfANumberOrANameUnchanged)
{
    const struct {
        const char *number;
        const char *callerId;
    } cases[] = {
        {"+38 (044) 123-45-67", "380441234567"},
        {"*380441234567*12", "380441234567"},
        {"12*380 44 123 45 67*3", "380441234567"},
        {"manager01", "manager01"},
        {"Ірина", "Ірина"},
        {"101-201", "101201"},
    };
    auto provider = makeTessarInfo();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        // The provider and fake are shared by the rows, so the record is cleared to make request 0
        // belong to the current number.
        fake.clearRequests();
        startTask(provider->getCallerDataFromCRM("101", QString::fromUtf8(c.number))).get();
        ASSERT_EQ(fake.requests().size(), 1u);
        EXPECT_EQ(fake.requests()[0].json["params"]["callerId"], c.callerId);
    }
}

// Code 32404 fails here with its message, although the analytics call turns the same code into an
// empty record.
TEST_F(CallerInfoApi, CrmReplies)
{
    const struct {
        const char *name;
        FakeReply reply;
        const char *failure;
    } cases[] = {
        {"error", FakeReply::error(-32000, "CRM integration is not configured"), "CRM integration is not configured"},
        {"no data code is an error here", FakeReply::error(32404, "Not found"), "Not found"},
        {"wrong type", FakeReply::result(Json{{"integrationIsActive", "yes"}}), "Unable to process the data"},
        {"status 503", FakeReply::httpStatus(503), "Service unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("getCallerDataFromCRM", c.reply);
        auto provider = makeTessarInfo();
        EXPECT_EQ(failureMessage(startTask(provider->getCallerDataFromCRM("101", "380441234567"))), c.failure);
    }
    // This replaces the status 503 reply left by the last row. An empty object is a valid answer
    // and yields a default record.
    fake.onRpc("getCallerDataFromCRM", FakeReply::result(Json::object()));
    EXPECT_EQ(startTask(makeTessarInfo()->getCallerDataFromCRM("101", "1")).get(), CRMCallData{});
}

TEST_F(CallerInfoApi, LoginSendsTheIdsAsTextAndIssuesAnHour)
{
    auto provider = makeMiniCrm();
    const MiniCrmAccess access = startTask(provider->getAccess("5001", "api-token-101")).get();
    EXPECT_EQ(access, (MiniCrmAccess{"crm-token-101", "2026-01-15 13:00:00"}));
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "POST");
    EXPECT_EQ(request.path, "/mini-crm/api/login");
    // The id goes out as text, not as a number. The expected text puts id before apitoken, so
    // member order is checked too.
    EXPECT_EQ(request.json.dump(), R"({"id":"5001","apitoken":"api-token-101"})");
}

TEST_F(CallerInfoApi, LoginExpiryIsWrittenInTheLocalZoneAcrossADaylightSavingChange)
{
    // 01:30 on the night Warsaw moves to summer time: an hour later the wall clock reads 03:30.
    clock.setWall(QDateTime(QDate(2026, 3, 29), QTime(1, 30), zone));
    // The clock jumps from 02:00 to 03:00 that night. Adding an hour to the bare wall time would
    // give 02:30, which does not exist on that date.
    EXPECT_EQ(startTask(makeMiniCrm()->getAccess("5001", "api-token-101")).get().expired, "2026-03-29 03:30:00");
}

// A message in the reply wins even when a token comes with it, and an HTTP error status wins over
// the message in its body: the 401 row reports the status text, not "Invalid credentials".
TEST_F(CallerInfoApi, LoginRefusals)
{
    const struct {
        const char *name;
        FakeReply reply;
        const char *failure;
    } cases[] = {
        {"message", FakeReply::json(Json{{"message", "Invalid credentials"}}), "Invalid credentials"},
        {"message beside a token", FakeReply::json(Json{{"token", "t"}, {"message", "Locked"}}), "Locked"},
        {"status 401", FakeReply::json(Json{{"message", "Invalid credentials"}}, 401),
         "Unauthorized request error occurred"},
        {"token not a text", FakeReply::json(Json{{"token", 5}}), "Unable to process the data"},
        {"no token", FakeReply::json(Json::object()), "Unexpected error occurred"},
        {"list", FakeReply::json(Json::array()), "Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRest("POST", "/mini-crm/api/login", c.reply);
        // Created inside the loop so that the two lines expected below are those of this call
        // alone.
        LogCapture logs;
        EXPECT_EQ(failureMessage(startTask(makeMiniCrm()->getAccess("5001", "api-token-101"))), c.failure);
        const QStringList lines = logs.matching("MiniCrmAPIDataProvider:getAccess");
        // Guards the access to lines[1], which would be out of range if fewer lines were logged.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith("[D]")) << lines[1].toStdString();
        // The API token must not appear in the log, whichever way the login is refused.
        EXPECT_TRUE(logs.matching("api-token-101").isEmpty());
    }
}

TEST_F(CallerInfoApi, ContactsRequestCarriesTheTokenAndProject)
{
    auto provider = makeMiniCrm();
    const ClientsData page =
        startTask(provider->getClientsList(user(MiniCrmAccess{"crm-token-101", "2026-01-15 13:00:00"}))).get();
    ASSERT_EQ(page.clients.size(), 3u);
    EXPECT_EQ(page.clients[0].fullName, "Iryna Koval");
    EXPECT_EQ(page.clients[1].contactDirections.phone.size(), 1u);
    EXPECT_EQ(page.clients[1].contactDirections.messenger.size(), 1u);
    EXPECT_EQ(page.totalItems, 3);
    EXPECT_EQ(page.page, 1);
    // Three clients do not fill a page of 50, so there is no further page and nextPage stays equal
    // to page.
    EXPECT_EQ(page.nextPage, 1);

    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "GET");
    EXPECT_EQ(request.path, "/mini-crm/api/contacts");
    EXPECT_EQ(request.rawQuery, "itemsPerPage=50&page=1");
    EXPECT_EQ(request.header("Authorization"), "Bearer crm-token-101");
    EXPECT_EQ(request.header("x-project-id"), "101");
    EXPECT_EQ(request.headerCount("Authorization"), 1);
}

// Builds count copies of the third sample client, changing only the id so that they stay distinct:
// a count of 50 gives ids 100 to 149, and 0 gives an empty list.
Json clientsOf(int count)
{
    Json members = Json::array();
    const Json one = FakeCallerInfo().clientsJson()[2];
    for (int i = 0; i < count; ++i) {
        Json member = one;
        member["id"] = 100 + i;
        members.push_back(member);
    }
    return members;
}

// A null view leaves hydra:view out of the reply altogether instead of sending it as null. The
// total is fixed at 120 whatever the count, so a test can tell it from the number of clients on
// the page.
Json contactsReply(int count, Json view)
{
    Json reply{{"hydra:totalItems", 120}, {"hydra:member", clientsOf(count)}};
    if (!view.is_null())
        reply["hydra:view"] = std::move(view);
    return reply;
}

// The view is read only when the page holds the full 50 clients. With 12 clients the links to
// pages 2 and 3 are ignored and both numbers stay 1; with 50, page 2 comes from @id and 3 from
// hydra:next. Without hydra:next, nextPage repeats page, as in 3 and 3.
TEST_F(CallerInfoApi, ContactsPages)
{
    const Json middle{{"@id", "/mini-crm/api/contacts?itemsPerPage=50&page=2"},
                      {"hydra:next", "/mini-crm/api/contacts?itemsPerPage=50&page=3"}};
    const Json last{{"@id", "/mini-crm/api/contacts?itemsPerPage=50&page=3"}};
    const struct {
        const char *name;
        FakeReply reply;
        std::size_t clients;
        long long totalItems, page, nextPage;
    } cases[] = {
        {"short page ignores the view", FakeReply::json(contactsReply(12, middle)), 12, 120, 1, 1},
        {"full page reads the view", FakeReply::json(contactsReply(50, middle)), 50, 120, 2, 3},
        {"full last page has no next", FakeReply::json(contactsReply(50, last)), 50, 120, 3, 3},
        {"no total", FakeReply::json(Json{{"hydra:member", Json::array()}}), 0, 0, 1, 1},
        // Every failure gives the page for no data.
        {"full page without a view", FakeReply::json(contactsReply(50, nullptr)), 0, 0, 1, 1},
        {"view link without a page", FakeReply::json(contactsReply(50, Json{{"@id", "/c"}})), 0, 0, 1, 1},
        {"message", FakeReply::json(Json{{"message", "Expired JWT Token"}}), 0, 0, 1, 1},
        {"status 401", FakeReply::json(Json{{"message", "Expired JWT Token"}}, 401), 0, 0, 1, 1},
        {"members not a list", FakeReply::json(Json{{"hydra:member", Json::object()}}), 0, 0, 1, 1},
        {"unreadable member", FakeReply::json(Json{{"hydra:member", Json::array({Json{{"id", 1}}})}}), 0, 0, 1, 1},
        {"broken JSON", FakeReply::raw("{", "application/ld+json"), 0, 0, 1, 1},
        {"status 500", FakeReply::httpStatus(500), 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRest("GET", "/mini-crm/api/contacts", c.reply);
        // Unlike the login, this call does not report failures through the task: get() returns
        // normally even for status 500 or broken JSON, so those rows check values instead of a
        // message.
        const ClientsData page =
            startTask(makeMiniCrm()->getClientsList(user(MiniCrmAccess{"t", "2026-01-15 13:00:00"}))).get();
        EXPECT_EQ(page.clients.size(), c.clients);
        EXPECT_EQ(page.totalItems, c.totalItems);
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.nextPage, c.nextPage);
    }
}

// With no access there is no token to send, so the call ends before any request is made. The
// caller gets a default ClientsData, and the logged [E] line is what sets this apart from an empty
// contact list.
TEST_F(CallerInfoApi, ContactsWithoutAnAccessSendNothingAndGiveNoData)
{
    LogCapture logs;
    EXPECT_EQ(startTask(makeMiniCrm()->getClientsList(user(std::nullopt))).get(), ClientsData{});
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_FALSE(logs.matching("[E]").isEmpty());
}

} // namespace
