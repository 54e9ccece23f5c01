#pragma once

#include "core/subscription.h"

#include <functional>

namespace merrow {

class ConnectivityMonitor;

// Whether the internet (the API server) is reachable, as a controller's callbacks. The monitor
// starts checking when it is first listened to; the listeners present then hear its first finding,
// later ones only the changes.
class ConnectivityRepository {
public:
    explicit ConnectivityRepository(ConnectivityMonitor &monitor) : m_monitor(monitor) {}

    // `onConnected` for each "connected", `onDisconnected` (when given) for each "disconnected",
    // until the subscription is released.
    [[nodiscard]] Subscription listen(std::function<void()> onConnected, std::function<void()> onDisconnected = {});

private:
    ConnectivityMonitor &m_monitor;
};

} // namespace merrow
