#pragma once

#include "platform/connectivity_monitor.h"

#include <functional>

namespace merrow {

// Turns the connectivity monitor's statuses into a controller's callbacks: `onConnected` for each
// "connected", `offline` (when given) for each "disconnected". Listens until it is destroyed, so a
// controller that holds it as a member is never called after it is gone.
class ConnectionHelper {
public:
    ConnectionHelper(ConnectivityMonitor &monitor, std::function<void()> onConnected,
                     std::function<void()> offline = {});
    ConnectionHelper(ConnectionHelper &&) = default;
    ConnectionHelper &operator=(ConnectionHelper &&) = default;

private:
    ConnectivitySubscription m_subscription;
};

} // namespace merrow
