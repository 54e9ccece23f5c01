#pragma once

#include "app/app_services.h"
#include "core/clock.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "support/demo_service_process.h"
#include "support/test_app_config.h"
#include "support/test_services.h"

#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace merrow {
class CorePage;
class QelApp;
} // namespace merrow

namespace merrow::test {

// The program's real root in this process, in a window of its own, against the demo environment
// as scripts/run starts it (merrow-fake-service with its Kamailio and the demo peer, a process of
// its own): for driving calls through the program's widgets. Signing in goes through the login
// page as the manager would.
class DemoProgram {
public:
    // `time`: the program's clock and timers; `pump` lets them move while waiting (virtual time
    // advances there, the system clock needs nothing).
    DemoProgram(TimeSource time, std::function<void()> pump);
    ~DemoProgram();
    DemoProgram(const DemoProgram &) = delete;
    DemoProgram &operator=(const DemoProgram &) = delete;

    // Starts the demo service and waits for its peer to register; false with the reason in
    // `error()`.
    bool startService();
    // Builds the root at `size` and signs in with the demo manager and the SIP login 101-201, up to
    // a registered SIP login on the main page.
    bool signIn(QSize size = QSize(400, 710));
    // Quits the program (its root goes and its store is written) and starts it again over the same
    // store, as the manager would: the stored user goes straight to the main page. Waits for a
    // registered SIP login there.
    bool restart();

    QelApp *root() const { return m_root; }
    CorePage *corePage() const;
    // The page on top of the root navigator.
    QWidget *topPage() const;
    AppServices &services() { return *m_services; }
    DemoServiceProcess &service() { return m_service; }
    QWidget &window() { return m_window; }
    const QString &error() const { return m_error; }

    // Asks the demo peer to call the manager (the service's admin call); false when it refused.
    bool askPeerToCall();
    // Posts `json` to one of the demo service's admin calls (FakeDemoService's paths); false
    // unless it answered 200 in time.
    bool adminPost(const char *path, const QByteArray &json);
    // Waits (bounded) for `done`, pumping the program's time.
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit);

private:
    // The program's store, services and root in the window.
    void build();
    bool waitForMainPage();

    TimeSource m_time;
    std::function<void()> m_pump;
    DemoServiceProcess m_service;
    StageValues m_stage;
    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesLocalStorage> m_store;
    std::unique_ptr<TestAppConfig> m_config;
    std::unique_ptr<TestServices> m_system;
    std::unique_ptr<AppServices> m_services = std::make_unique<AppServices>();
    QWidget m_window;
    QelApp *m_root = nullptr;
    QString m_error;
};

} // namespace merrow::test
