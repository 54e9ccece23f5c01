/*
 * Forwards the monitor's statuses to two optional callbacks and hands the subscription to the
 * caller, keeping none itself.
 */
#include "repositories/connectivity_repository.h"

#include "platform/connectivity_monitor.h"

namespace merrow {

Subscription ConnectivityRepository::listen(std::function<void()> onConnected, std::function<void()> onDisconnected)
{
    return m_monitor.listen(
        [onConnected = std::move(onConnected), onDisconnected = std::move(onDisconnected)](ConnectivityStatus status) {
            if (status == ConnectivityStatus::connected) {
                // Nested so that a connected status without a callback does nothing instead of
                // ending up in `onDisconnected`.
                if (onConnected)
                    onConnected();
            } else if (onDisconnected) {
                onDisconnected();
            }
        });
}

} // namespace merrow
