#pragma once

#include "support/api_test_support.h"

#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "platform/qt_window_control.h"
#include "repositories/authentication_repository.h"
#include "support/fake_sign_in.h"
#include "support/recording_reporter.h"
#include "support/virtual_time.h"

#include <QTemporaryDir>
#include <QWidget>

namespace merrow::test {

// A store in a fresh folder, the fake service with the test manager, a window whose close
// interception the repository lifts, and an error reporter that keeps what it gets.
class SignInFixture : public FakeServiceTest {
protected:
    SignInFixture()
    {
        store.init();
        scriptSignIn(fake, manager);
        log().setErrorReporter(&reporter);
    }
    ~SignInFixture() override { log().setErrorReporter(nullptr); }

    std::unique_ptr<AuthenticationAPIDataProvider> makeApi(const QString &baseUrl = {})
    {
        return std::make_unique<AuthenticationAPIDataProvider>(
            std::make_unique<ApiClient>(testClientConfig(TimeSource::system().timers)),
            baseUrl.isEmpty() ? fake.baseUrl() : baseUrl, manager.sipRealm, clock);
    }
    std::unique_ptr<AuthenticationRepository> makeRepository(const QString &baseUrl = {})
    {
        return std::make_unique<AuthenticationRepository>(makeApi(baseUrl), settings, users, &window());
    }
    WindowControl &window() { return QtWindowControl::of(m_window); }
    // Reports sent to error reporting under `label` (before the logger exists, logged errors go
    // there too; these tests look only at the ones sent on purpose).
    std::size_t reportsLabelled(const QString &label) const
    {
        return static_cast<std::size_t>(std::count_if(reporter.reports.begin(), reporter.reports.end(),
                                                      [&label](const ErrorReport &r) { return r.label == label; }));
    }

    // The accounts of the test manager as the sign-in reply gives them.
    std::vector<Account> accounts() const
    {
        std::vector<Account> list;
        for (const auto &json : manager.accountsJson())
            list.push_back(Account::fromJson(json));
        AuthenticationAPIDataProvider::sortAccounts(list);
        return list;
    }
    // A signed-in user of project 101 as the login page stores it.
    User signedInUser() const
    {
        Account account;
        for (const Account &a : accounts())
            if (a.id == 101)
                account = a;
        return User::fromAccount(
            account,
            {.appStatus = AppStatus::dnd1h,
             .username = QStringLiteral(" manager@example.com "),
             .password = manager.password + QStringLiteral(" "),
             .qelPassword = manager.sipPassword,
             .qelSip = QStringLiteral("101-201"),
             .dndUntil = QDateTime(QDate(2026, 1, 15), QTime(13, 0), Qt::UTC),
             .apiToken = account.apiToken,
             .crmIntegrationExists = account.crmIntegrationExists,
             .miniCrmAccess = MiniCrmAccess{QStringLiteral("token"), QStringLiteral("2026-01-15T13:00:00")}});
    }

    FakeManager manager;
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    SettingsDataProvider settings{store};
    UserDataProvider users{store};
    RecordingReporter reporter;

private:
    QWidget m_window;
};

// Collects the statuses a repository publishes.
struct StatusLog {
    std::vector<AuthenticationStatus> seen;
    std::function<void(AuthenticationStatus)> listener()
    {
        return [this](AuthenticationStatus status) { seen.push_back(status); };
    }
};

} // namespace merrow::test
