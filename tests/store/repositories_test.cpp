/*
 * Tests the repositories for settings, user and build information over a real encrypted store,
 * from single reads and writes up to application start-up. Calls go from a repository through its
 * data provider into the store, so the tests write on one level and read on another to show that
 * both see the same record. Damaged records are put straight into the store and must read as the
 * defaults or as nothing. The start-up tests run the bootstrap steps in order against a store file
 * on disk and judge them by the window, the log and the file.
 */
#include "repositories/version_repository.h"
#include "support/fake_service.h"
#include "support/log_capture.h"
#include "support/store_fixture.h"
#include "support/test_app_config.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include "app/app_bootstrap.h"
#include "app/app_repositories.h"
#include "app/app_services.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/app_info_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

using namespace merrow;
using namespace merrow::test;

namespace {

// Passes everything to a real store and counts the writes.
class CountingStorage final : public LocalStorage {
public:
    // The wrapped store is held by reference and must outlive this object.
    explicit CountingStorage(LocalStorage &inner) : m_inner(inner) {}
    void init() override { m_inner.init(); }
    std::optional<Json> get(const QString &name) override { return m_inner.get(name); }
    void set(const QString &name, const Json &value) override
    {
        ++writes;
        m_inner.set(name, value);
    }
    void remove(const QString &name) override
    {
        ++writes;
        m_inner.remove(name);
    }
    void flush() override { m_inner.flush(); }
    int writes = 0;

private:
    LocalStorage &m_inner;
};

// Gives equal users on each call, which lets the tests compare a stored user with a fresh one.
User someUser()
{
    Account account;
    account.id = 5;
    account.sipForQel = {QStringLiteral("201")};
    return User::fromAccount(account,
                             {.appStatus = AppStatus::dnd,
                              .username = QStringLiteral("me@example.test"),
                              .password = QStringLiteral("pw"),
                              .qelPassword = QStringLiteral("sip"),
                              .qelSip = QStringLiteral("201")});
}

} // namespace

using StoreRepositories = StoreFixture;

TEST_F(StoreRepositories, SettingsAreTheStoredDocumentOrTheDefaultsAndReadingNeverWrites)
{
    auto encrypted = openEncrypted();
    CountingStorage store(*encrypted);
    SettingsDataProvider provider(store);
    SettingsRepository repository(provider);

    // On an empty store the repository falls back to the defaults while the provider reports no
    // value, and neither read stores anything.
    EXPECT_EQ(repository.getSettings(), Settings::defaultState());
    EXPECT_FALSE(provider.getSettings());
    EXPECT_EQ(store.writes, 0);

    Settings changed = Settings::defaultState();
    changed.applicationSettings.lang = QStringLiteral("bg");
    changed.applicationSettings.appWidth = 520.0;
    repository.setSettings(changed);
    EXPECT_EQ(repository.getSettings(), changed);
    // Another provider over the same store sees the write at once.
    EXPECT_EQ(SettingsDataProvider(store).getSettings(), changed);

    // A stored document without one of its parts reads as the defaults, window and language included.
    Json broken = changed.toJson();
    broken.erase("callHistorySettings");
    store.set(QStringLiteral("settings"), broken);
    // Taken after the test's own write above, so the later comparison counts only what the read
    // does.
    const int writes = store.writes;
    EXPECT_EQ(repository.getSettings(), Settings::defaultState());
    EXPECT_EQ(store.writes, writes);

    // The defaults are now a stored document, so the provider returns a value; after clear() it
    // has none again.
    provider.setDefaultSettings();
    EXPECT_EQ(provider.getSettings(), Settings::defaultState());
    provider.clear();
    EXPECT_FALSE(provider.getSettings());
}

TEST_F(StoreRepositories, TheUserIsStoredReadAndClearedAndAnUnreadableOneIsNobody)
{
    auto store = openEncrypted();
    UserDataProvider provider(*store);
    UserRepository repository(provider);
    EXPECT_FALSE(repository.getUser());

    repository.setUser(someUser());
    EXPECT_EQ(repository.getUser(), someUser());

    Json broken = someUser().toJson();
    // The rest of the record stays as it was, so this one status value is enough to make the whole
    // user unreadable.
    broken["appStatus"] = 9;
    store->set(QStringLiteral("_user"), broken);
    EXPECT_FALSE(repository.getUser());

    // A readable user is stored first, since the broken record already read as nobody and clearing
    // it would prove nothing.
    provider.setUser(someUser());
    provider.clear();
    EXPECT_FALSE(repository.getUser());
}

TEST_F(StoreRepositories, BuildInformationIsStoredUnderAppInfo)
{
    auto store = openEncrypted();
    AppInfoRepository repository{AppInfoDataProvider(*store)};
    EXPECT_FALSE(repository.getAppInfo());
    const AppInfo info{"Merrow", "1.2.3", "main", "0123456789abcdef", "linux"};
    repository.setAppInfo(info);
    EXPECT_EQ(repository.getAppInfo(), info);
    // Reads the raw record, which pins both its key and its JSON form.
    EXPECT_EQ(store->get("app_info"), info.toJson());

    // With only the name present the record is incomplete and reads as no build information, not
    // as a half-filled one.
    store->set("app_info", Json{{"name", "Merrow"}});
    EXPECT_FALSE(repository.getAppInfo());
}

TEST_F(StoreRepositories, RegistrationSharesTheStoreProvidersAndMakesRepositoriesOnFirstLookup)
{
    auto store = openEncrypted();
    test::TestAppConfig config(QStringLiteral("https://127.0.0.1:1"), TimeSource::system());
    AppServices services;
    config.provideTo(services);
    registerRepositories(services, *store);
    EXPECT_TRUE(services.isCreated<UserDataProvider>());
    EXPECT_TRUE(services.isCreated<SettingsDataProvider>());
    EXPECT_FALSE(services.isCreated<UserRepository>());
    EXPECT_FALSE(services.isCreated<SettingsRepository>());
    EXPECT_FALSE(services.isCreated<AppInfoRepository>());

    UserRepository &users = services.get<UserRepository>();
    // Equal addresses show that a second lookup gives the same object, not a new one.
    EXPECT_EQ(&users, &services.get<UserRepository>());
    users.setUser(someUser());
    EXPECT_EQ(services.get<UserDataProvider>().getUser(), someUser());

    Settings changed = Settings::defaultState();
    changed.voIPSettings.declineInbound = false;
    services.get<SettingsRepository>().setSettings(changed);
    EXPECT_EQ(services.get<SettingsDataProvider>().getSettings(), changed);

    const AppInfo info{"a", "b", "c", "d", "e"};
    services.get<AppInfoRepository>().setAppInfo(info);
    // This provider is a new one over the same store, so the value must have gone through to the
    // store.
    EXPECT_EQ(AppInfoDataProvider(*store).getAppInfo(), info);
}

// The registered repositories reach the server through their own clients: the settings upload
// sends the stored document for the stored user, the version check the stored build.
TEST_F(StoreRepositories, RegisteredRepositoriesUploadSettingsAndCheckTheVersion)
{
    test::trustTestCa();
    test::FakeService fake;
    fake.onRpc("saveSettings", test::FakeReply::result(true));
    fake.onRpc("checkVersion", test::FakeReply::result(Json{{"severity", "minor"}}));
    auto store = openEncrypted();
    test::TestAppConfig config(fake.baseUrl(), TimeSource::system());
    AppServices services;
    config.provideTo(services);
    registerRepositories(services, *store);

    auto &settings = services.get<SettingsRepository>();
    // get() waits for the task and rethrows its failure. The missing user is noticed before
    // anything is sent, as the empty request list below confirms.
    EXPECT_THROW(test::startTask(settings.saveSettingsToCloud()).get(), std::runtime_error)
        << "no stored user: nothing to upload for";
    EXPECT_TRUE(fake.requests().empty());

    services.get<UserRepository>().setUser(someUser());
    Settings changed = Settings::defaultState();
    changed.applicationSettings.lang = "pl";
    settings.setSettings(changed);
    EXPECT_EQ(test::startTask(settings.saveSettingsToCloud()).get(), std::optional<bool>(true));
    ASSERT_EQ(fake.requestsFor("saveSettings").size(), 1u);
    const Json params = fake.requestsFor("saveSettings")[0].json["params"];
    EXPECT_EQ(QString::fromStdString(params["login"].get<std::string>()), someUser().username);
    // The settings travel as one Base64 string, not as a JSON object.
    EXPECT_EQ(QString::fromStdString(params["settings"].get<std::string>()), changed.toBase64());

    EXPECT_THROW(test::startTask(services.get<VersionRepository>().checkVersion()).get(), std::runtime_error)
        << "no stored build information";
    services.get<AppInfoRepository>().setAppInfo(config.version.info());
    // Storing the build information is all that changes between the failing check and this one;
    // the result is the severity from the reply.
    EXPECT_EQ(test::startTask(services.get<VersionRepository>().checkVersion()).get(), "minor");
    EXPECT_EQ(fake.requestsFor("checkVersion")[0].json["params"]["commitHash"],
              config.version.info().commit.toStdString());
    EXPECT_EQ(fake.requestsFor("checkVersion")[0].header("user-agent"), "JsSIP " + config.version.fullName());
}

// Start-up over the real store in the application's data folder (a test folder here).
class StartupStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this process only: tests of other processes may start up at the same time.
        m_applicationName = QCoreApplication::applicationName();
        // The name has to change before the default path is used, because the store's folder
        // depends on it. With process id 4321 the name gains the suffix -startup-4321.
        QCoreApplication::setApplicationName(m_applicationName + QStringLiteral("-startup-")
                                             + QString::number(QCoreApplication::applicationPid()));
        removeStore();
        m_logs.emplace();
    }
    // The folder is removed while the changed name is still set; restoring the name first would
    // aim the recursive removal at the ordinary folder.
    void TearDown() override
    {
        m_logs.reset();
        QDir(QFileInfo(KeyValueStore::defaultPath()).absolutePath()).removeRecursively();
        QCoreApplication::setApplicationName(m_applicationName);
    }
    // Either file may be missing: the results of both removals are ignored.
    static void removeStore()
    {
        QFile::remove(KeyValueStore::defaultPath());
        QFile::remove(KeyValueStore::defaultPath() + QStringLiteral(".bak"));
    }

    // Start-up's store steps, then the window; gives the window size.
    QSize start()
    {
        AppBootstrap bootstrap;
        bootstrap.checkStorage();
        bootstrap.openStore();
        bootstrap.readBuildInfo();
        bootstrap.storeBuildInfoIfChanged();
        bootstrap.readSettings();
        bootstrap.setupWindow();
        // Size and flag are copied out while the bootstrap, a local object, still exists.
        const QSize size = bootstrap.window()->size();
        m_alwaysOnTop = bootstrap.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        return size;
    }

    // Counts over the whole test, since one capture runs from SetUp to TearDown: two starts that
    // each store the build give 2.
    int versionWrites() const { return int(m_logs->matching(QStringLiteral("bootstrap:set app version")).size()); }

    // Gives an empty array if the file cannot be opened.
    QByteArray storeBytes() const
    {
        QFile file(KeyValueStore::defaultPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The store as start-up opens it.
    template <class F>
    void withStore(F &&f)
    {
        // Secrets, clock and timers are declared before the store that uses them, so they are
        // destroyed after it.
        auto secrets = makeSystemSecretStore();
        VirtualClock clock;
        VirtualTimers timers(clock);
        EncryptedLocalStorage store(KeyValueStore::defaultPath(), timers, secrets.get());
        store.init();
        f(store);
        // Puts the changes made by f into the file before the next start() reads it.
        store.flush();
    }

    QString m_applicationName;
    std::optional<LogCapture> m_logs;
    bool m_alwaysOnTop = false;
};

TEST_F(StartupStore, FirstStartStoresTheBuildInformationAndAnUnchangedBuildDoesNotWriteIt)
{
    EXPECT_EQ(start(), QSize(400, 710));
    EXPECT_TRUE(m_alwaysOnTop);
    EXPECT_EQ(versionWrites(), 1);
    const QByteArray afterFirst = storeBytes();
    std::optional<AppInfo> stored;
    withStore([&](LocalStorage &store) { stored = AppInfoDataProvider(store).getAppInfo(); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, AppVersion::ensureInitialized().info());

    // The same build again: nothing is written at all.
    start();
    // The count is still 1 from the first start, and equal bytes show that no other record was
    // changed either.
    EXPECT_EQ(versionWrites(), 1);
    EXPECT_EQ(storeBytes(), afterFirst);

    // Another build was stored: written once more.
    withStore([](LocalStorage &store) {
        AppInfo older = AppVersion::ensureInitialized().info();
        // One differing field is enough for the stored build to count as another one.
        older.commit = QStringLiteral("0000000");
        AppInfoDataProvider(store).setAppInfo(older);
    });
    start();
    EXPECT_EQ(versionWrites(), 2);
    withStore([&](LocalStorage &store) { stored = AppInfoDataProvider(store).getAppInfo(); });
    EXPECT_EQ(*stored, AppVersion::ensureInitialized().info());
}

TEST_F(StartupStore, TheWindowFollowsTheStoredApplicationSettings)
{
    Settings settings = Settings::defaultState();
    settings.applicationSettings.appWidth = 480.0;
    settings.applicationSettings.appHeight = 600.0;
    settings.applicationSettings.alwaysOnTop = false;
    // The first start creates the store; the changed settings are then written into it, and the
    // second start must apply them.
    start();
    withStore([&](LocalStorage &store) { SettingsDataProvider(store).setSettings(settings); });
    EXPECT_EQ(start(), QSize(480, 600));
    EXPECT_FALSE(m_alwaysOnTop);
}

TEST_F(StartupStore, AMalformedStoreFileIsKeptAsideAndStartUpGoesOn)
{
    // No start has run yet in this test, and opening a QFile for writing does not create missing
    // folders.
    QDir().mkpath(QFileInfo(KeyValueStore::defaultPath()).absolutePath());
    QFile file(KeyValueStore::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ truncated");
    file.close();
    // The malformed file yields no settings, so the window gets the default size.
    EXPECT_EQ(start(), QSize(400, 710));
    EXPECT_TRUE(QFile::exists(KeyValueStore::defaultPath() + QStringLiteral(".bak")));
    // The replacement store begins without build information, so this start stores it once.
    EXPECT_EQ(versionWrites(), 1);
}
