/*
 * Checks two reports sent as JSON-RPC for a signed-in user: the availability derived from the
 * do-not-disturb status, and the call-statistic flag. The tests drive real repositories and data
 * providers against the fake service and compare the captured request with the exact JSON
 * expected. Captured requests and scripted replies live in the shared fake, so the loops clear or
 * rescript them before each case. Failures are looked for in two places: as exceptions from an
 * awaited task, and in the recording reporter when nobody awaits.
 */
#include "signin_fixture.h"

#include "data_providers/api_data_providers/call_statistic_data_provider.h"
#include "data_providers/api_data_providers/jyx_api_data_provider.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/user_repository.h"

using namespace merrow;
using namespace merrow::test;

namespace {

class Reports : public SignInFixture {
protected:
    template <class Provider>
    std::unique_ptr<Provider> make()
    {
        return std::make_unique<Provider>(std::make_unique<ApiClient>(testClientConfig(TimeSource::system().timers)),
                                          fake.baseUrl());
    }
};

} // namespace

TEST_F(Reports, AvailabilityIsReportedOfflineForEveryDoNotDisturbStatus)
{
    // The bool is the jyxOffline value expected for the status.
    const std::pair<AppStatus, bool> cases[] = {
        {AppStatus::online, false}, {AppStatus::dnd1h, true}, {AppStatus::dnd1d, true}, {AppStatus::dnd, true}};
    UserRepository repository(users, make<JYXAPIDataProvider>());
    for (const auto &[status, offline] : cases) {
        SCOPED_TRACE(static_cast<int>(status));
        User user = signedInUser();
        user.appStatus = status;
        users.setUser(user);
        // Without this, front() below would still give the first case's request, and the wait
        // could be met by an old one.
        fake.clearRequests();
        repository.sendJyxSipStatus(); // returns at once
        ASSERT_TRUE(fake.waitForRequests(1));
        // Comparing the dumped text pins the value types too: id and projectId must be strings,
        // not numbers.
        EXPECT_EQ(fake.requests().front().json.dump(),
                  Json({{"id", "1"},
                        {"method", "catchJyxSipStatus"},
                        {"params", {{"projectId", "101"}, {"sip", "101-201"}, {"jyxOffline", offline}}}})
                      .dump());
    }
    // The sends return before their replies are handled, so pending events get a turn before the
    // failure count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(reportsLabelled("UserRepository:sendJyxSipStatus"), 0u);
}

TEST_F(Reports, AvailabilityFailuresAreClassifiedAndReachErrorReporting)
{
    const struct {
        const char *name;
        FakeReply reply;
        // Empty when the call must throw; failure then holds the message. A declined report is a
        // plain false, not a failure.
        std::optional<bool> result;
        const char *failure;
    } cases[] = {
        {"accepted", FakeReply::result(true), true, nullptr},
        {"declined", FakeReply::result(false), false, nullptr},
        {"no result", FakeReply::json(Json{{"id", "1"}}), std::nullopt, "Unable to process the data"},
        {"error reply", FakeReply::error(-1, "Nope"), std::nullopt, "Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("catchJyxSipStatus", c.reply);
        auto provider = make<JYXAPIDataProvider>();
        auto probe = startTask(provider->setJyxSipStatus("101", "101-201", true));
        ASSERT_TRUE(probe.wait());
        if (c.result) {
            EXPECT_EQ(probe.result(), *c.result);
            continue;
        }
        try {
            probe.result();
            ADD_FAILURE() << "no failure";
        } catch (const MessageException &e) {
            EXPECT_EQ(e.message(), c.failure);
        }
    }
    // Nobody waits for the repository's report: its failure goes to error reporting.
    users.setUser(signedInUser());
    // The fake still has the error reply of the last case, so this send fails.
    UserRepository repository(users, make<JYXAPIDataProvider>());
    repository.sendJyxSipStatus();
    ASSERT_TRUE(waitUntil([&] { return reportsLabelled("UserRepository:sendJyxSipStatus") == 1; }));
}

TEST_F(Reports, CallStatisticIsTrueOnlyForOk)
{
    // Just the string "OK" counts as success: a JSON true gives false, and so does an RPC error,
    // which does not throw here.
    const struct {
        const char *name;
        FakeReply reply;
        bool result;
    } cases[] = {
        {"OK", FakeReply::result("OK"), true},
        {"true", FakeReply::result(true), false},
        {"false", FakeReply::result(false), false},
        {"error reply", FakeReply::error(-1, "No such SIP"), false},
    };
    users.setUser(signedInUser());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("setMerrowdeskCallStatisticsRedis", c.reply);
        fake.clearRequests();
        CallStatisticRepository repository(make<CallStatisticDataProvider>(), users);
        EXPECT_EQ(startTask(repository.setQELCallStatisticRedis()).get(), c.result);
        EXPECT_EQ(fake.requests().front().json.dump(),
                  Json({{"id", "1"},
                        {"method", "setMerrowdeskCallStatisticsRedis"},
                        {"params", {{"sip", "101-201"}, {"projectId", "101"}, {"isQELApp", true}}}})
                      .dump());
    }
    // An HTTP failure, unlike an RPC error, does reach the caller as an exception.
    fake.onRpc("setMerrowdeskCallStatisticsRedis", FakeReply::httpStatus(500));
    CallStatisticRepository failing(make<CallStatisticDataProvider>(), users);
    EXPECT_THROW(startTask(failing.setQELCallStatisticRedis()).get(), MessageException);
    // With no stored user there is no SIP login or project to report, so the same repository now
    // throws.
    users.clear();
    EXPECT_THROW(startTask(failing.setQELCallStatisticRedis()).get(), std::runtime_error);
}
