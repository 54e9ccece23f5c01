/*
 * Subscribes to the monitor once, on construction, and maps its statuses to two optional
 * callbacks.
 */
#include "repositories/connection_helper.h"

namespace merrow {

ConnectionHelper::ConnectionHelper(ConnectivityMonitor &monitor, std::function<void()> onConnected,
                                   std::function<void()> offline)
{
    // The listener owns both callbacks and captures no `this`, so moving the helper leaves it
    // valid.
    m_subscription =
        monitor.listen([onConnected = std::move(onConnected), offline = std::move(offline)](ConnectivityStatus status) {
            if (status == ConnectivityStatus::connected) {
                if (onConnected)
                    onConnected();
            } else if (offline) {
                offline();
            }
        });
}

} // namespace merrow
