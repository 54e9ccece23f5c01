/*
 * Fills a service registry for a test from one TestServices object. provideTo combines the test
 * configuration, the window, the system part and the repositories, while provideSystemTo registers
 * the system part alone. Registered instances are members of the object and several factories
 * capture it, so it must outlive the registry's use of them.
 */
#include "support/test_services.h"

#include "app/app_deep_linking.h"
#include "app/app_repositories.h"
#include "app/app_services.h"
#include "app/app_shutdown.h"
#include "repositories/sipua_repository.h"
#include "platform/qt_window_control.h"
#include "repositories/general_player.h"

namespace merrow::test {

void TestServices::provideTo(AppServices &services, LocalStorage &storage)
{
    m_config.provideTo(services);
    services.provideInstance<WindowControl>(&QtWindowControl::of(window));
    provideSystemTo(services);
    registerRepositories(services, storage);
    // The factory holds `storage` by reference, so the storage must still exist when it runs. The
    // quit callback just adds one to `quits`, which leaves the test's event loop running.
    services.provide<AppShutdown>([this, &storage](AppServices &s) {
        return std::make_unique<AppShutdown>(storage, s.get<SIPUARepository>(), s.get<WindowControl>(),
                                             s.get<TimeSource>(), [this] { ++quits; });
    });
}

void TestServices::provideSystemTo(AppServices &services)
{
    services.provideInstance<DesktopNotifications>(&notifications);
    services.provideInstance<TaskbarBadge>(&badge);
    services.provideInstance<UrlLauncher>(&urls);
    services.provideInstance<Translations>(&translations);
    services.provide<ConnectivityMonitor>([this](AppServices &s) {
        auto fake = std::make_unique<FakeProbe>();
        // Taken before the move, which leaves `fake` empty. `probe` stays null until this factory
        // has run.
        probe = fake.get();
        return std::make_unique<ConnectivityMonitor>(std::move(fake), s.get<TimeSource>(), Millis(10'000), false);
    });
    services.provide<SystemPowerEvents>([this](AppServices &s) {
        auto fake = std::make_unique<FakePowerSource>();
        power = fake.get();
        return std::make_unique<SystemPowerEvents>(std::move(fake), s.get<TimeSource>());
    });
    services.provide<AppDeepLinking>([](AppServices &) { return std::make_unique<AppDeepLinking>(); });
    // The sounds of the source tree; no ringtones of the manager's own.
    services.provide<GeneralPlayer::Folders>([](AppServices &) {
        return std::make_unique<GeneralPlayer::Folders>(
            GeneralPlayer::Folders{QString{}, QStringLiteral(MERROW_SOURCE_DIR "/assets/audio")});
    });
}

} // namespace merrow::test
