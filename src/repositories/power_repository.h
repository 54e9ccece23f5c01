#pragma once

#include "core/subscription.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace merrow {

class SystemPowerEvents;

// The machine's power events as a controller's callbacks: `wokeUp` after a wake-up, `terminateApp`
// at shutdown, log-off or SIGTERM (without it the process ends at once); "sleep" calls nothing. A
// callback may be asynchronous; it is waited for. The listener registered last receives the events.
class PowerRepository {
public:
    using Callback = std::function<QCoro::Task<>()>;
    struct Callbacks {
        Callback wokeUp;
        Callback terminateApp;
    };

    explicit PowerRepository(SystemPowerEvents &events) : m_events(events) {}

    // The callbacks hear the events until the subscription is released or a later listener takes
    // over.
    [[nodiscard]] Subscription listen(Callbacks callbacks = {});

    // A callback from a plain function.
    static Callback plain(std::function<void()> function);

private:
    SystemPowerEvents &m_events;
};

} // namespace merrow
