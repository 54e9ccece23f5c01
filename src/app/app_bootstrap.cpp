#include "app/app_bootstrap.h"

#include "app/app_deep_linking.h"
#include "app/app_repositories.h"
#include "app/qel_app.h"
#include "app/storage_checker.h"
#include "app/window_manager_service.h"
#include "core/app_logs.h"
#include "core/stack_trace.h"
#include "core/translations.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "platform/http_error_reporter.h"
#include "platform/qt_window_control.h"
#include "platform/secret_store.h"
#include "platform/single_instance_guard.h"
#include "platform/system_power_events.h"
#include "repositories/app_info_repository.h"
#include "repositories/settings_repository.h"
#include "ui/notifications/snack_bar.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace merrow {

void runStartup(StartupHooks &hooks)
{
    hooks.setStage();
    hooks.readDebugConfig();
    hooks.claimSingleInstance();
    hooks.buildLogger();

    log().d(QStringLiteral("bootstrap"));
    hooks.prepareToolkit();
    hooks.checkStorage();
    hooks.openStore();
    hooks.prepareLocalisation();
    hooks.readBuildInfo();
    hooks.startDeepLinks();
    hooks.storeBuildInfoIfChanged();
    hooks.readSettings();
    hooks.setupWindow();
    hooks.initErrorReporting([&hooks] { hooks.runRoot(); });
}

AppBootstrap::AppBootstrap() : m_time(TimeSource::system())
{}

AppBootstrap::~AppBootstrap()
{
    if (log().errorReporter() == m_reporter.get())
        log().setErrorReporter(nullptr);
}

void AppBootstrap::setStage()
{
    auto stage = std::make_shared<ProdStage>(ProdStage::load());
    installExtraCaCertificates(stage->values().extraCaCertificates);
    m_urls.ensureInitialized(std::move(stage));
    m_services.provideInstance<AppUrls>(&m_urls);
    m_services.provideInstance<TimeSource>(&m_time);
}

void AppBootstrap::readDebugConfig()
{
    m_debug = AppDebug::ensureInitialized();
    m_services.provideInstance<AppDebug>(&m_debug);
}

void AppBootstrap::claimSingleInstance()
{
    m_instanceGuard = std::make_unique<SingleInstanceGuard>();
    m_initialLink = SingleInstanceGuard::linkFromArguments(QCoreApplication::arguments());
    if (m_instanceGuard->claim(m_initialLink) == SingleInstanceGuard::Role::secondary)
        throw StartupHandedOver();
    // From here on SIGTERM, shutdown and log-off reach the program in every state: the page shown
    // may take them over (and run its close flow); otherwise the event loop ends and the store is
    // flushed on the way out.
    registerSystemServices(m_services);
    m_services.get<SystemPowerEvents>();
}

void AppBootstrap::buildLogger()
{
    log().ensureInitialized(m_debug.qelDebug);
}

void AppBootstrap::prepareToolkit()
{
    // The QApplication exists before start-up begins; here only the look is applied.
    applyTheme();
}

void AppBootstrap::checkStorage()
{
    StorageChecker::ensureInitialized(KeyValueStore::defaultPath());
}

void AppBootstrap::openStore()
{
    if (m_debug.localStorageEncryption) {
        m_secrets = makeSystemSecretStore();
        m_store =
            std::make_unique<EncryptedLocalStorage>(KeyValueStore::defaultPath(), *m_time.timers, m_secrets.get());
    } else {
        m_store = std::make_unique<PreferencesLocalStorage>(KeyValueStore::defaultPath(), *m_time.timers);
    }
    // The store keeps a failed write and retries it; the manager hears of it once per run of failures.
    m_store->setSaveFailureHandler([this] {
        if (m_window)
            new SnackBarAlert(m_window.get(),
                              tr("Settings could not be saved. They are kept and saved again shortly."));
    });
    m_store->init();
}

void AppBootstrap::prepareLocalisation()
{
    m_translations = std::make_unique<Translations>();
    m_services.provideInstance<Translations>(m_translations.get());
}

void AppBootstrap::readBuildInfo()
{
    m_version = AppVersion::ensureInitialized();
    m_services.provideInstance<AppVersion>(&*m_version);
}

void AppBootstrap::startDeepLinks()
{
    m_instanceGuard->setInitialLink(m_initialLink);
    QObject::connect(m_instanceGuard.get(), &SingleInstanceGuard::activationRequested, m_instanceGuard.get(), [this] {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
    });
    m_services.get<AppDeepLinking>().ensureInitialized(*m_instanceGuard);
}

void AppBootstrap::storeBuildInfoIfChanged()
{
    AppInfoRepository repository{AppInfoDataProvider(*m_store)};
    if (repository.getAppInfo() != m_version->info()) {
        log().d(QStringLiteral("bootstrap:set app version"));
        repository.setAppInfo(m_version->info());
    }
}

void AppBootstrap::readSettings()
{
    SettingsDataProvider provider(*m_store);
    m_applicationSettings = SettingsRepository(provider).getSettings().applicationSettings;
}

void AppBootstrap::setupWindow()
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("MainWindow"));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_services.provideInstance<WindowControl>(&QtWindowControl::of(*m_window));
    WindowManagerService(*m_window).setupWindowSize(m_applicationSettings.appWidth, m_applicationSettings.appHeight,
                                                    m_applicationSettings.alwaysOnTop);
}

static void reportFatal(const QString &type, const QString &message)
{
    ErrorReporter *reporter = log().errorReporter();
    if (!reporter)
        return;
    reporter->capture(ErrorReport{type, message, captureStackTrace(2), QStringLiteral("fatal")});
    reporter->flush(std::chrono::seconds(2));
}

void AppBootstrap::initErrorReporting(std::function<void()> runner)
{
    const QString dsn = m_urls.stage().errorReportingDsn();
    if (auto parsed = HttpErrorReporter::parseDsn(dsn))
        m_reporter = std::make_unique<HttpErrorReporter>(*parsed, m_version->fullName(), 1.0);
    else {
        if (!dsn.isEmpty())
            log().w(QStringLiteral("AppBootstrap:initErrorReporting malformed DSN; error reporting is off"));
        m_reporter = std::make_unique<NullErrorReporter>();
    }
    log().setErrorReporter(m_reporter.get());
    m_services.provideInstance<ErrorReporter>(m_reporter.get());

    // From here on, errors nothing handled reach error reporting.
    std::set_terminate([] {
        reportFatal(QStringLiteral("terminate"), exceptionText(std::current_exception()));
        std::abort();
    });
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        if (type == QtFatalMsg)
            reportFatal(QStringLiteral("fatal"), message);
    });
    runner();
}

void AppBootstrap::runRoot()
{
    m_translations->setFallbackLanguage(m_applicationSettings.lang);
    m_translations->setLanguage(m_applicationSettings.lang);
    registerRepositories(m_services, *m_store);
    m_reporter->setContext(QStringLiteral("version"), m_version->asJson());
    auto *root = new QelApp(m_services, m_time, m_urls.stage().supportChatUrl(), m_window.get());
    m_window->layout()->addWidget(root);
}

int runApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrova"));
    QCoreApplication::setApplicationName(QStringLiteral("merrow-desk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quendrova Merrow Desk"));

    AppBootstrap bootstrap;
    try {
        runStartup(bootstrap);
    } catch (const StartupHandedOver &) {
        return 0;
    } catch (...) {
        const QString reason = exceptionText(std::current_exception());
        std::fprintf(stderr, "merrow-desk: start-up failed: %s\n", qPrintable(reason));
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QMessageBox::critical(nullptr, WindowManagerService::title(),
                                  tr("The program could not start") + QStringLiteral(":\n") + reason);
        return 1;
    }
    return app.exec();
}

} // namespace merrow
