// The visitors on the site: the strict visitor reader, the "getRealtimeUsers" request, its
// failures and the 5 s cache of the repository.
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "models/helpers/transformer_helper.h"
#include "repositories/clients_on_site_repository.h"
#include "support/directory_fixture.h"
#include "support/fake_site_visitors.h"
#include "support/read_case.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// A visitor that reads without failure. Each case changes this JSON in one respect, so that the
// change alone decides the outcome. Note the types: session_duration is a number, while pages and
// calldate are numbers written as text.
Json visitorJson()
{
    return Json{
        {"fio", "Olena Kovalenko"},     {"userfield", "+380441234567"}, {"current_page", "alpha.example.com/pricing"},
        {"client_id", "GA1.2.111.222"}, {"session_duration", 312},      {"pages", "3"},
        {"calldate", "1768471200"}};
}

using VisitorCase = ReadCase<ClientOnSite>;

// Runs one row of the table below: its change is applied to visitorJson() and the outcome is
// compared. A row holds a name, the change, the expected error (nullopt when reading succeeds) and
// a check of the visitor, left empty when reading fails.
class VisitorRead : public ::testing::TestWithParam<VisitorCase> {};
TEST_P(VisitorRead, Outcome)
{
    expectReadOutcome(visitorJson(), GetParam());
}

// An absent key gives missing and an unfit value gives wrongType. Null is accepted for fio but not
// for userfield. calldate has to be text holding a whole number and nothing else, so a leading
// blank or a fraction fails. 8640000000001 fits 64 bits and is still refused as beyond any date,
// while 99999999999999999999 doesn't fit at all. A negative value such as -86400 is accepted.
const VisitorCase visitorCases[] = {
    {"all_fields", [](Json &) {}, std::nullopt,
     [](const ClientOnSite &v) {
         EXPECT_EQ(v.fio, "Olena Kovalenko");
         EXPECT_EQ(v.phone, "+380441234567");
         EXPECT_EQ(v.lastShowedPage, "alpha.example.com/pricing");
         EXPECT_EQ(v.googleClientId, "GA1.2.111.222");
         EXPECT_EQ(v.sessionDuration, 312);
         EXPECT_EQ(v.getClientTitle(), "Olena Kovalenko");
         // The leading plus is dropped here, while the phone field keeps it.
         EXPECT_EQ(v.getClearedPhoneNumber(), "380441234567");
         EXPECT_EQ(v.getDuration(), TransformerHelper::prettyDurationTransformer(312));
     }},
    {"the_empty_object", [](Json &j) { j = Json::object(); }, missing, {}},
    {"not_an_object", [](Json &j) { j = "visitor"; }, wrongType, {}},
    {"fio_null_is_titled_by_the_formatted_phone", [](Json &j) { j["fio"] = nullptr; }, std::nullopt,
     [](const ClientOnSite &v) {
         EXPECT_EQ(v.fio, "");
         EXPECT_EQ(v.getClientTitle(), TransformerHelper::prettyDirectionTransformer("+380441234567"));
     }},
    {"fio_missing", [](Json &j) { j.erase("fio"); }, missing, {}},
    {"fio_a_number", [](Json &j) { j["fio"] = 1; }, wrongType, {}},
    {"userfield_null", [](Json &j) { j["userfield"] = nullptr; }, wrongType, {}},
    {"userfield_a_number", [](Json &j) { j["userfield"] = 380441234567; }, wrongType, {}},
    {"current_page_missing", [](Json &j) { j.erase("current_page"); }, missing, {}},
    {"client_id_missing", [](Json &j) { j.erase("client_id"); }, missing, {}},
    {"session_duration_a_text", [](Json &j) { j["session_duration"] = "312"; }, wrongType, {}},
    {"session_duration_a_fraction", [](Json &j) { j["session_duration"] = 3.5; }, wrongType, {}},
    {"pages_missing", [](Json &j) { j.erase("pages"); }, missing, {}},
    {"pages_a_number", [](Json &j) { j["pages"] = 3; }, wrongType, {}},
    {"calldate_missing", [](Json &j) { j.erase("calldate"); }, missing, {}},
    {"calldate_a_number", [](Json &j) { j["calldate"] = 1768471200; }, wrongType, {}},
    {"calldate_not_an_integer_text", [](Json &j) { j["calldate"] = "today"; }, wrongType, {}},
    {"calldate_a_fraction_text", [](Json &j) { j["calldate"] = "1768471200.5"; }, wrongType, {}},
    {"calldate_with_blanks", [](Json &j) { j["calldate"] = " 1768471200"; }, wrongType, {}},
    {"calldate_beyond_any_date", [](Json &j) { j["calldate"] = "8640000000001"; }, wrongType, {}},
    {"calldate_beyond_64_bits", [](Json &j) { j["calldate"] = "99999999999999999999"; }, wrongType, {}},
    {"calldate_zero_and_negative_are_dates", [](Json &j) { j["calldate"] = "-86400"; }, std::nullopt,
     [](const ClientOnSite &v) { EXPECT_EQ(v.sessionDuration, 312); }},
    {"unknown_keys_ignored",
     [](Json &j) {
         // The double braces build the object {"source": "ads"}, so an unknown key is ignored even
         // when its value is nested.
         j["utm"] = {{"source", "ads"}};
     },
     std::nullopt, [](const ClientOnSite &v) { EXPECT_EQ(v.phone, "+380441234567"); }},
    {"non_ascii_and_long_texts_kept",
     [](Json &j) {
         j["fio"] = "Ærøskøbing Дмитро 王";
         j["current_page"] = std::string(50000, 'p');
     },
     std::nullopt,
     [](const ClientOnSite &v) {
         EXPECT_EQ(v.getClientTitle(), QStringLiteral("Ærøskøbing Дмитро 王"));
         // Each p is one byte in the JSON and one QChar here, so an equal size shows that nothing
         // was cut.
         EXPECT_EQ(v.lastShowedPage.size(), 50000);
     }},
};
// GoogleTest wants parameterised test names to be unique and made of letters, digits and
// underscores, so new rows should be named like the present ones.
INSTANTIATE_TEST_SUITE_P(Table, VisitorRead, ::testing::ValuesIn(visitorCases), readCaseName<ClientOnSite>);

// Drives the real repository and data provider against the scripted service. The clock and the
// timers belong to the fixture, so timeouts and cache ages pass without real waiting.
class SiteVisitorsTest : public DirectoryFixture {
protected:
    SiteVisitorsTest()
    {
        // The time is set before the reply is scripted, so that the scripted visitors go by the
        // test clock.
        visitors.now = clock.now();
        scriptSiteVisitors(fake, visitors);
    }
    // Each repository starts without a cached list. It shares the fixture's users and timers, so
    // users.clear() and timers.advance() take effect on it.
    std::unique_ptr<ClientsOnSiteRepository> newRepository()
    {
        return std::make_unique<ClientsOnSiteRepository>(users, newProvider<ClientsOnSiteDataProvider>(),
                                                         timers.source());
    }

    FakeSiteVisitors visitors;
};

TEST_F(SiteVisitorsTest, RequestAndServerOrder)
{
    auto repository = newRepository();
    const auto list = startTask(repository->getClientsOnSiteList()).get();
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.path, "/jyx-pi/api/start");
    const Json expected{
        {"id", 1}, {"jsonrpc", "2.0"}, {"method", "getRealtimeUsers"}, {"params", {{"projectId", 101}}}};
    EXPECT_EQ(request.json, expected);
    // The body has to match byte for byte: compact, with the keys in the order id, jsonrpc,
    // method, params.
    EXPECT_EQ(request.body, QByteArray::fromStdString(expected.dump()));
    // The JSON library compares numbers by value, so 1 equals 1.0 in the comparison above. This
    // line pins the type of the id.
    EXPECT_TRUE(request.json["id"].is_number_integer());
    EXPECT_EQ(request.header("auth-key"), "");
    EXPECT_EQ(request.header("apikey"), "");
    // "v-9f2" before "v-1a7", as the server sent them (sorted keys would swap them).
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fio, "Olena Kovalenko");
    EXPECT_EQ(list[1].fio, "");
    EXPECT_EQ(list[1].googleClientId, "");
}

// Visitors come as an object keyed by an id, so a filled list is refused although an empty one
// means nobody. The count is looked at only in rows without a failure text.
TEST_F(SiteVisitorsTest, RepliesAndTheirOutcomes)
{
    const Json good = visitors.visitorsJson();
    Json badCalldate = good;
    // Only the second visitor is damaged. The first one still reads, which shows that the
    // repository gives no partial list.
    badCalldate["v-1a7"]["calldate"] = "soon";
    const struct {
        const char *name;
        FakeReply reply;
        int count;           // visitors read, when it succeeds
        const char *failure; // nullptr: it succeeds
    } cases[] = {
        {"an empty object is nobody", FakeReply::result(Json::object()), 0, nullptr},
        {"an empty list is nobody", FakeReply::result(Json::array()), 0, nullptr},
        {"visitors", FakeReply::result(good), 2, nullptr},
        {"a list of visitors", FakeReply::result(Json::array({visitorJson()})), 0, "Unable to process the data"},
        {"null result", FakeReply::result(nullptr), 0, "Unable to process the data"},
        {"a result text", FakeReply::result("none"), 0, "Unable to process the data"},
        {"an error reply is a reply without result", FakeReply::error(-32000, "Project not found"), 0,
         "Unexpected error occurred"},
        {"one bad visitor fails the whole list", FakeReply::result(badCalldate), 0, "Unable to process the data"},
        {"a visitor that is not an object", FakeReply::result(Json{{"a", 1}}), 0, "Unable to process the data"},
        {"status 500", FakeReply::httpStatus(500), 0, "Internal Server Error"},
        {"broken JSON", FakeReply::raw("{\"result\":{", "application/json"), 0, "Format error occurred"},
        {"cut in the middle", FakeReply::cutMidBody(), 0, "Service unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply scripted in the constructor, and the one of the previous row, for
        // this method.
        fake.onRpc("getRealtimeUsers", c.reply, "/jyx-pi/api/start");
        auto repository = newRepository();
        auto probe = startTask(repository->getClientsOnSiteList());
        // Waits without taking the result, since nine of the twelve rows end in a failure and have
        // none.
        ASSERT_TRUE(settleUntil([&] { return probe.isDone(); }));
        if (c.failure) {
            EXPECT_EQ(failureMessage(probe), c.failure);
        } else {
            EXPECT_EQ(static_cast<int>(probe.result().size()), c.count);
        }
    }
}

// The missing user is noticed before anything is sent: the read ends with an error and the service
// sees no request.
TEST_F(SiteVisitorsTest, NoSignedInUserSendsNothing)
{
    users.clear();
    auto repository = newRepository();
    auto probe = startTask(repository->getCachedClientsOnSite());
    ASSERT_TRUE(probe.wait());
    EXPECT_TRUE(probe.error());
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SiteVisitorsTest, NothingWithinTheTimeoutIsAReceiveTimeout)
{
    fake.onRpc("getRealtimeUsers", FakeReply::neverAnswer(), "/jyx-pi/api/start");
    auto repository = newRepository();
    auto probe = startTask(repository->getCachedClientsOnSite());
    // The time may only move once the request has arrived. Advanced earlier, it would pass before
    // the wait for the reply had begun, and the timeout would not be reached.
    ASSERT_TRUE(fake.waitForRequests(1));
    timers.advance(20s);
    EXPECT_EQ(failureMessage(probe), "Connection receive timeout");
}

TEST_F(SiteVisitorsTest, CachedForFiveSecondsThenRefreshedInTheBackground)
{
    auto repository = newRepository();
    using Visitors = ClientsOnSiteRepository::Visitors;
    // The helper gets a way to read, whose callback receives the list of the background refresh,
    // and a way to change the server's answer between reads. A refreshed list can so be told from
    // the cached one.
    expectFiveSecondCache<Visitors>(
        timers, fake,
        [&](std::function<void(const Visitors &)> deferred) {
            return repository->getCachedClientsOnSite(std::move(deferred));
        },
        [&] {
            // Works on a copy, so the fixture's own visitors stay as they were. The request names
            // project 101, for which a fake set to project 0 has nobody to list.
            FakeSiteVisitors later = visitors;
            later.projectId = 0; // the visitors have left
            scriptSiteVisitors(fake, later);
        },
        1);
}

TEST_F(SiteVisitorsTest, DisposeEmptiesTheCache)
{
    auto repository = newRepository();
    // Fills the cache first. Otherwise the read after dispose() would load anyway and prove
    // nothing.
    startTask(repository->getCachedClientsOnSite()).get();
    repository->dispose();
    auto next = startTask(repository->getCachedClientsOnSite());
    // A cached list would be there at once, so a task that isn't done yet shows that the cache is
    // empty. The request count of 2 confirms the second load.
    EXPECT_FALSE(next.isDone()) << "the next read waits for a new load";
    EXPECT_EQ(next.get().size(), 2u);
    EXPECT_EQ(fake.requests().size(), 2u);
}

} // namespace
