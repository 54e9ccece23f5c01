#pragma once

#include "app/app_services.h"
#include "core/app_debug.h"
#include "core/app_urls.h"
#include "core/app_version.h"
#include "core/clock.h"
#include "core/error_reporter.h"
#include "models/settings/settings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace merrow {

class LocalStorage;
class QelApp;
class SecretStore;
class SingleInstanceGuard;
class Translations;

// The steps of start-up, in the order they run. Each step finishes before the next starts;
// start-up catches nothing itself, so a step that throws ends it there.
class StartupHooks {
public:
    virtual ~StartupHooks() = default;
    // main
    virtual void setStage() = 0;
    virtual void readDebugConfig() = 0;
    // One running program per user: a later start hands its link to the running one and ends
    // start-up here (StartupHandedOver), before it opens the log, the store or the keychain.
    virtual void claimSingleInstance() = 0;
    virtual void buildLogger() = 0;
    // bootstrap
    virtual void prepareToolkit() = 0;
    virtual void checkStorage() = 0;
    virtual void openStore() = 0;
    virtual void prepareLocalisation() = 0;
    virtual void readBuildInfo() = 0;
    virtual void startDeepLinks() = 0;
    virtual void storeBuildInfoIfChanged() = 0;
    virtual void readSettings() = 0;
    virtual void setupWindow() = 0;
    // Initialises error reporting and hands it the runner, which it calls once it is ready.
    virtual void initErrorReporting(std::function<void()> runner) = 0;
    // The runner: repositories, root, translations, and the application runs.
    virtual void runRoot() = 0;
};

// Runs main's and bootstrap's steps in order.
void runStartup(StartupHooks &hooks);

// Start-up ends here without an error: another running instance took over (it got our link).
struct StartupHandedOver {};

// The real start-up of the program.
class AppBootstrap : public StartupHooks {
public:
    AppBootstrap();
    ~AppBootstrap() override;

    void setStage() override;
    void readDebugConfig() override;
    void claimSingleInstance() override;
    void buildLogger() override;
    void prepareToolkit() override;
    void checkStorage() override;
    void openStore() override;
    void prepareLocalisation() override;
    void readBuildInfo() override;
    void startDeepLinks() override;
    void storeBuildInfoIfChanged() override;
    void readSettings() override;
    void setupWindow() override;
    void initErrorReporting(std::function<void()> runner) override;
    void runRoot() override;

    QWidget *window() const { return m_window.get(); }
    AppServices &services() { return m_services; }

private:
    // The store outlives the repositories registered over it.
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<LocalStorage> m_store;
    AppServices m_services;
    TimeSource m_time;
    AppUrls m_urls;
    AppDebug m_debug;
    std::optional<AppVersion> m_version;
    std::unique_ptr<Translations> m_translations;
    std::unique_ptr<ErrorReporter> m_reporter;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<SingleInstanceGuard> m_instanceGuard;
    std::optional<QString> m_initialLink;
    // Read once at start-up for the window and the start language; later readers read the store.
    ApplicationSettings m_applicationSettings;
};

// Runs the program: start-up, then the event loop. A start-up failure shows a message and
// gives a non-zero exit code.
int runApplication(int argc, char **argv);

} // namespace merrow
