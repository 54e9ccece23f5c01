#pragma once

// Shared by the tests of the contact book, the call history and the site visitors: the fake
// service, a store holding the test manager signed in to project 101, virtual time for the API
// clients and the result caches, and the checks every cached repository must pass.
#include "support/api_test_support.h"

#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "support/failure_message.h"
#include "support/fake_sign_in.h"
#include "support/store_fixture.h" // readable Qt texts in failure messages
#include "support/virtual_time.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <functional>

namespace merrow::test {

class DirectoryFixture : public FakeServiceTest {
protected:
    DirectoryFixture()
    {
        store.init();
        users.setUser(signedInUser());
        settings.setDefaultSettings();
    }

    // The test manager of fake_sign_in.h signed in to project 101 with SIP login "101-201".
    User signedInUser() const
    {
        Account account;
        for (const Json &json : manager.accountsJson()) {
            if (json["id"] == 101)
                account = Account::fromJson(json);
        }
        return User::fromAccount(account,
                                 {.username = manager.email,
                                  .password = manager.password,
                                  .qelPassword = manager.sipPassword,
                                  .qelSip = QStringLiteral("101-201"),
                                  .apiToken = account.apiToken,
                                  .crmIntegrationExists = account.crmIntegrationExists});
    }

    // An API client on the virtual timers: its timeouts and back-off wait for advance().
    std::unique_ptr<ApiClient> newClient() { return std::make_unique<ApiClient>(testClientConfig(&timers)); }

    template <class Provider, class... Extra>
    std::unique_ptr<Provider> newProvider(Extra &&...extra)
    {
        return std::make_unique<Provider>(newClient(), fake.baseUrl(), std::forward<Extra>(extra)...);
    }

    // Lets a call that also waits on virtual time (the client's back-off, its timeouts) go on: gives
    // the network a moment, then moves time by 1 s, until `done` holds or `seconds` have passed.
    bool settleUntil(const std::function<bool()> &done, int seconds = 30)
    {
        using namespace std::chrono_literals;
        for (int i = 0; i <= seconds; ++i) {
            if (waitUntil(done, 100ms))
                return true;
            timers.advance(1s);
        }
        return done();
    }

    FakeManager manager;
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    SettingsDataProvider settings{store};
    UserDataProvider users{store};
};

// The timing every 5 s result cache of the directory must show, on virtual time. `read` starts a
// cached read whose deferred result goes to `deferred`; `changeServer` makes the next load differ
// from the first; `requests` counts the requests of one load so far.
template <class T>
void expectFiveSecondCache(VirtualTimers &timers, FakeService &fake,
                           const std::function<QCoro::Task<T>(std::function<void(const T &)>)> &read,
                           const std::function<void()> &changeServer, std::size_t requestsPerLoad)
{
    using namespace std::chrono_literals;
    std::vector<T> deferred;
    const auto collect = [&deferred](const T &value) { deferred.push_back(value); };

    const T first = startTask(read(collect)).get();
    ASSERT_EQ(fake.requests().size(), requestsPerLoad);

    timers.advance(5s); // exactly 5 s old is still fresh
    auto fresh = startTask(read(collect));
    ASSERT_TRUE(fresh.isDone()) << "a fresh value is returned at once";
    EXPECT_EQ(fresh.result(), first);
    EXPECT_EQ(fake.requests().size(), requestsPerLoad) << "no request within 5 s";

    changeServer();
    timers.advance(1s);
    auto expired = startTask(read(collect));
    ASSERT_TRUE(expired.isDone()) << "an expired value is returned at once";
    EXPECT_EQ(expired.result(), first);
    // A second read while the refresh runs gets the old value too and starts nothing.
    auto during =
        startTask(read([](const T &) { ADD_FAILURE() << "only the read that started the refresh hears of it"; }));
    ASSERT_TRUE(during.isDone());
    EXPECT_EQ(during.result(), first);

    ASSERT_TRUE(waitUntil([&] { return !deferred.empty(); })) << "one background refresh";
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_NE(deferred.front(), first);
    EXPECT_EQ(fake.requests().size(), 2 * requestsPerLoad);

    auto after = startTask(read(collect));
    ASSERT_TRUE(after.isDone());
    EXPECT_EQ(after.result(), deferred.front()) << "the refreshed value is kept";
    EXPECT_EQ(fake.requests().size(), 2 * requestsPerLoad);
}

} // namespace merrow::test
