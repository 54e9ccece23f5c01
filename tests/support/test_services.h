#pragma once

#include "support/fake_system.h"
#include "support/test_app_config.h"

#include "core/translations.h"

#include <QWidget>

namespace merrow {
class AppServices;
class LocalStorage;
} // namespace merrow

namespace merrow::test {

// What start-up registers, for tests: the test configuration, fakes of the desktop's facilities
// (notifications, badge, power events, a connectivity probe the test answers, an offscreen
// window, a link opener that keeps the links, the sounds of the source tree, the translations, a
// signed-in close that counts its quits instead of quitting) and the real repositories over `storage`.
// The one way tests fill a service registry.
class TestServices {
public:
    explicit TestServices(TestAppConfig &config) : m_config(config) {}
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    void provideTo(AppServices &services, LocalStorage &storage);
    // Only the fakes of the desktop's facilities, for a start-up that registers the rest itself.
    void provideSystemTo(AppServices &services);

    FakeProbe *probe = nullptr;       // owned by the registered connectivity monitor
    FakePowerSource *power = nullptr; // owned by the registered power events
    RecordingNotifications notifications;
    RecordingBadge badge;
    RecordingUrlLauncher urls;
    QWidget window;
    Translations translations;
    int quits = 0; // how often the signed-in close ended the event loop

private:
    TestAppConfig &m_config;
};

} // namespace merrow::test
