#pragma once

#include <functional>
#include <memory>

namespace merrow {

// Where a controller hears that the internet is reachable: each report of the connectivity monitor
// that says "connected" (its first finding included) calls the callback, until the returned token
// is destroyed.
class InternetReachability {
public:
    virtual ~InternetReachability() = default;
    [[nodiscard]] virtual std::shared_ptr<void> listenReachable(std::function<void()> onConnected) = 0;
};

} // namespace merrow
