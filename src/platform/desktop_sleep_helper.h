#pragma once

#include "platform/system_power_events.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace merrow {

// Turns power events into a controller's callbacks: `wokeUp` after a wake-up, `terminateApp` at
// shutdown, log-off or SIGTERM (without it the process ends at once); "sleep" calls nothing. A
// callback may be asynchronous; it is waited for. The helper created last receives the events;
// destroying it unregisters its callbacks.
class DesktopSleepHelper {
public:
    using Callback = std::function<QCoro::Task<>()>;
    struct Callbacks {
        Callback wokeUp;
        Callback terminateApp;
    };

    explicit DesktopSleepHelper(SystemPowerEvents &events, Callbacks callbacks = {});
    DesktopSleepHelper(DesktopSleepHelper &&) = default;
    DesktopSleepHelper &operator=(DesktopSleepHelper &&) = default;

    // A callback from a plain function.
    static Callback plain(std::function<void()> function);

private:
    PowerHandlerRegistration m_registration;
};

} // namespace merrow
