/*
 * Provides the caller-information tests with API providers that talk to a fake service, plus
 * helpers that put a signed-in user into a local store. A test builds a user with a chosen
 * mini-CRM access, signIn writes the settings and that user, and a repository built over the same
 * stores reads them back. Access expiry follows the virtual clock, while clients run on the system
 * timers by default, so moving the clock does not by itself expire a request.
 */
#pragma once

#include "support/api_test_support.h"

#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/api_data_providers/tessar_info_api_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "support/failure_message.h"
#include "support/fake_caller_info.h"
#include "support/virtual_time.h"

#include <QTemporaryDir>
#include <QTimeZone>

namespace merrow::test {

// The fake service with the caller-information demo data, a store in a fresh folder, and a virtual
// clock at noon on 15 January 2026 in Warsaw.
class CallerInfoFixture : public FakeServiceTest {
protected:
    CallerInfoFixture()
    {
        store.init();
        scriptCallerInfo(fake, manager, demo);
    }

    static inline const QString reportsUrl = QStringLiteral("https://reports.example.com/");

    // Each call hands over a separate client, so state kept inside one client does not reach the
    // next provider.
    std::unique_ptr<ApiClient> newClient(Timers *clientTimers = TimeSource::system().timers)
    {
        return std::make_unique<ApiClient>(testClientConfig(clientTimers));
    }
    std::unique_ptr<MiniCrmAPIDataProvider> makeMiniCrm()
    {
        return std::make_unique<MiniCrmAPIDataProvider>(newClient(), fake.baseUrl(), env);
    }
    std::unique_ptr<TessarInfoAPIDataProvider> makeTessarInfo(Timers *clientTimers = TimeSource::system().timers)
    {
        return std::make_unique<TessarInfoAPIDataProvider>(newClient(clientTimers), fake.baseUrl(), reportsUrl);
    }

    // Throws instead of returning an empty account, so missing demo data stops the test at its
    // cause.
    Account account101() const
    {
        for (const auto &json : manager.accountsJson())
            if (json["id"] == 101)
                return Account::fromJson(json);
        throw std::logic_error("no project 101");
    }
    // The signed-in manager of project 101 with `access`.
    User user(std::optional<MiniCrmAccess> access) const
    {
        const Account account = account101();
        return User::fromAccount(account,
                                 {.appStatus = AppStatus::dnd1h,
                                  .username = QStringLiteral("manager@example.com"),
                                  .password = manager.password,
                                  .qelPassword = manager.sipPassword,
                                  .qelSip = QStringLiteral("101-201"),
                                  .dndUntil = QDateTime(QDate(2026, 1, 15), QTime(13, 0), zone),
                                  .apiToken = account.apiToken,
                                  .crmIntegrationExists = true,
                                  .miniCrmAccess = std::move(access)});
    }
    // An access whose stored expiry lies `left` after the virtual now.
    MiniCrmAccess accessWith(std::chrono::seconds left, const QString &token = QStringLiteral("old-token")) const
    {
        // Derived from the virtual now: at 12:00:00, 30 s gives "2026-01-15 12:00:30". The text
        // holds whole seconds, so finer limits need the clock moved instead.
        return MiniCrmAccess{token, clock.now().addSecs(left.count()).toString(MiniCrmAccess::expiredFormat())};
    }
    // Stores the settings (with every account of the test manager) and the user.
    void signIn(const User &signedIn)
    {
        // Starts from the defaults and overwrites what was stored, so a test must change settings
        // after signIn, not before.
        Settings stored = Settings::defaultState();
        for (const auto &json : manager.accountsJson())
            stored.accountsSettings.accounts.push_back(Account::fromJson(json));
        settings.setSettings(stored);
        users.setUser(signedIn);
    }

    // The order matters: members are built top to bottom, and the clock needs the zone, the timers
    // need the clock, the store needs the folder and timers, and both providers need the store.
    FakeManager manager;
    FakeCallerInfo demo;
    QTimeZone zone{"Europe/Warsaw"};
    VirtualClock clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0), zone)};
    VirtualTimers timers{clock};
    DateEnv env{&clock, zone};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    SettingsDataProvider settings{store};
    UserDataProvider users{store};
};

} // namespace merrow::test
