/*
 * Defines what the call history page can be showing: one variant holds exactly one of loading,
 * loaded or failed, so a history and an error text can never be present together.
 */
#pragma once

#include "models/call_history/call_history.h"

#include <QString>

#include <variant>

namespace merrow {

struct CallHistoryLoadingState {
    bool operator==(const CallHistoryLoadingState &) const = default;
};

// Follows a finished load, and also a background refresh that arrives while a history is already
// shown.
struct CallHistoryLoadedState {
    CallHistory callHistory;
    bool operator==(const CallHistoryLoadedState &) const = default;
};

// The last load failed; `message` is the failure's text ("Exception: ...").
struct CallHistoryErrorState {
    QString message;
    bool operator==(const CallHistoryErrorState &) const = default;
};

using CallHistoryState = std::variant<CallHistoryLoadingState, CallHistoryLoadedState, CallHistoryErrorState>;

} // namespace merrow
