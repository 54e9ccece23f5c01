/*
 * Runs the settings upload and the version check against a fake server, looking both at the
 * request sent and at what each reply becomes. A test first sets the reply for an RPC method on
 * the fixture's fake, then builds a provider with make(), starts its task and reads the outcome
 * with get() or failureMessage(). The last test needs no server and checks date arithmetic on a
 * virtual clock.
 */
#include "support/api_test_support.h"

#include "core/app_version.h"
#include "data_providers/api_data_providers/cloud_settings_data_provider.h"
#include "data_providers/api_data_providers/qel_version_api_data_provider.h"
#include "support/failure_message.h"
#include "support/virtual_time.h"

using namespace merrow;
using namespace merrow::test;

namespace {

class ApiDataProviders : public FakeServiceTest {
protected:
    // Works for a provider class whose constructor takes an owned ApiClient and a base URL. Each
    // call creates a new client, so providers share none, and the client uses the system's timers
    // rather than virtual ones.
    template <class Provider>
    std::unique_ptr<Provider> make()
    {
        return std::make_unique<Provider>(std::make_unique<ApiClient>(testClientConfig(TimeSource::system().timers)),
                                          fake.baseUrl());
    }
};

} // namespace

TEST_F(ApiDataProviders, SettingsUploadSendsTheDocumentForTheLogin)
{
    fake.onRpc("saveSettings", FakeReply::result(true));
    auto provider = make<CloudSettingsDataProvider>();
    EXPECT_TRUE(startTask(provider->saveSettingsToCloud("manager@example.com", "eyJsYW5nIjoiZW4ifQ==")).get());
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.path, "/jyx");
    // Comparing the dumps covers the whole request, so an extra parameter or one of another type
    // fails as well. The settings text must arrive exactly as it was passed in.
    EXPECT_EQ(request.json.dump(),
              Json({{"id", "1"},
                    {"method", "saveSettings"},
                    {"params",
                     {{"login", "manager@example.com"},
                      {"platform", buildPlatform().toStdString()},
                      {"settings", "eyJsYW5nIjoiZW4ifQ=="}}}})
                  .dump());
}

TEST_F(ApiDataProviders, SettingsUploadResults)
{
    const struct {
        const char *name;
        FakeReply reply;
        // Empty means the task must fail. A plain bool would not do, because false is a valid
        // answer: the server replied but did not store the settings.
        std::optional<bool> result;
        const char *failure;
    } cases[] = {
        {"stored", FakeReply::result(true), true, nullptr},
        {"not stored", FakeReply::result(false), false, nullptr},
        {"server error", FakeReply::error(-32000, "Settings are too large"), std::nullopt, "Settings are too large"},
        {"result not a bool", FakeReply::result("yes"), std::nullopt, "Unable to process the data"},
        {"neither result nor error", FakeReply::json(Json{{"id", "1"}}), std::nullopt, "Unexpected error occurred"},
        {"status 500", FakeReply::httpStatus(500), std::nullopt, "Internal Server Error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same method gets a new reply for each row, so the test relies on the latest one
        // replacing the one before.
        fake.onRpc("saveSettings", c.reply);
        auto provider = make<CloudSettingsDataProvider>();
        auto probe = startTask(provider->saveSettingsToCloud("login", "e30="));
        // Asks whether a result is expected, not whether it is true; the "not stored" row holds
        // false and still takes this branch.
        if (c.result) {
            EXPECT_EQ(probe.get(), *c.result);
        } else {
            EXPECT_EQ(failureMessage(probe), c.failure);
        }
    }
}

TEST_F(ApiDataProviders, FailedSettingsUploadIsLoggedAtDebugLevel)
{
    fake.onRpc("saveSettings", FakeReply::error(1, "Nope"));
    auto provider = make<CloudSettingsDataProvider>();
    // Created before the task starts, so that it catches the lines logged from the first step on.
    LogCapture logs;
    EXPECT_EQ(failureMessage(startTask(provider->saveSettingsToCloud("login", "e30="))), "Nope");
    const QStringList lines = logs.matching("SaveSettingsToCloudDataProvider:saveSettingsToCloud");
    // The failure is expected in the second matching line, and the size has to be certain before
    // lines[1] is read.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("[D]"));
    EXPECT_TRUE(lines[1].contains("ERROR: Nope"));
}

TEST_F(ApiDataProviders, VersionCheckSendsTheBuildAndReadsTheSeverity)
{
    fake.onRpc("checkVersion", FakeReply::result(Json{{"severity", "major"}}));
    auto provider = make<QELVersionAPIDataProvider>();
    EXPECT_EQ(startTask(provider->checkQELVersion("merrow-desk", "main", "1.0.0", "0123456789", "linux")).get(),
              "major");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].path, "/jyx");
    // Compared as raw text, which fixes the order of the keys and the lack of spaces in addition
    // to the values.
    EXPECT_EQ(fake.requests()[0].body,
              R"({"id":"1","method":"checkVersion","params":{"appName":"merrow-desk","branchName":"main",)"
              R"("version":"1.0.0","commitHash":"0123456789","platform":"linux"}})");
}

// Only false is a shorthand for "none"; true is refused as a wrong shape. A severity the client
// doesn't know is passed on unchanged, so callers must cope with other names. Unlike the settings
// upload, a server error does not show its own text here: "Unknown app" becomes "Unexpected error
// occurred".
TEST_F(ApiDataProviders, VersionCheckResults)
{
    const struct {
        const char *name;
        FakeReply reply;
        // Null marks a row whose task must fail with the text in the next field.
        const char *severity;
        const char *failure;
    } cases[] = {
        {"false means none", FakeReply::result(false), "none", nullptr},
        {"none", FakeReply::result(Json{{"severity", "none"}}), "none", nullptr},
        {"minor", FakeReply::result(Json{{"severity", "minor"}}), "minor", nullptr},
        {"critical", FakeReply::result(Json{{"severity", "critical"}}), "critical", nullptr},
        {"unknown name passed on", FakeReply::result(Json{{"severity", "urgent"}}), "urgent", nullptr},
        {"error instead of result", FakeReply::error(-32000, "Unknown app"), nullptr, "Unexpected error occurred"},
        {"severity not a text", FakeReply::result(Json{{"severity", 3}}), nullptr, "Unable to process the data"},
        {"result true", FakeReply::result(true), nullptr, "Unable to process the data"},
        {"html page", FakeReply::raw("<html></html>"), nullptr, "Unable to process the data"},
        {"status 404", FakeReply::httpStatus(404), nullptr, "Not found request error occurred"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("checkVersion", c.reply);
        auto provider = make<QELVersionAPIDataProvider>();
        auto probe = startTask(provider->checkQELVersion("merrow-desk", "main", "1.0.0", "abc", "linux"));
        if (c.severity)
            EXPECT_EQ(probe.get(), c.severity);
        else
            EXPECT_EQ(failureMessage(probe), c.failure);
    }
}

TEST(APIDataProviderDates, DateFromIsTheLocalDateDaysBefore)
{
    // A fixed zone keeps the result independent of the machine's own time zone.
    const QTimeZone zone("UTC");
    VirtualClock clock(QDateTime(QDate(2026, 3, 2), QTime(0, 30), zone));
    const DateEnv env{&clock, zone};
    EXPECT_EQ(APIDataProvider::getDateFrom(0, env), "2026-03-02");
    // February 2026 has 28 days, so two days before March 2 is February 28, and seven days before
    // is February 23.
    EXPECT_EQ(APIDataProvider::getDateFrom(2, env), "2026-02-28");
    EXPECT_EQ(APIDataProvider::getDateFrom(7, env), "2026-02-23");
}
