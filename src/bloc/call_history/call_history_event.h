#pragma once

#include "models/call_history/call_history.h"

#include <variant>

namespace merrow {

// Load the history (the page on creation and by the reload button, the controller when the
// internet comes back).
struct CallHistoryLoadEvent {
    bool operator==(const CallHistoryLoadEvent &) const = default;
};

// The repository refreshed its cache in the background.
struct CallHistoryDeferredUpdateEvent {
    CallHistory callHistory;
    bool operator==(const CallHistoryDeferredUpdateEvent &) const = default;
};

using CallHistoryEvent = std::variant<CallHistoryLoadEvent, CallHistoryDeferredUpdateEvent>;

} // namespace merrow
