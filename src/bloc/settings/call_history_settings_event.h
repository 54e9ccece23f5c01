/*
 * Changes to the call history settings, one event per field, so changing one leaves the other
 * alone.
 */
#pragma once

#include <QString>

#include <variant>

namespace merrow {

struct CallHistorySettingsUpdatePeriodInDaysEvent {
    // Kept as text, the same form the settings store.
    QString periodInDays;
    bool operator==(const CallHistorySettingsUpdatePeriodInDaysEvent &) const = default;
};
struct CallHistorySettingsUpdateCallsLimitEvent {
    QString callsLimit;
    bool operator==(const CallHistorySettingsUpdateCallsLimitEvent &) const = default;
};

using CallHistorySettingsEvent =
    std::variant<CallHistorySettingsUpdatePeriodInDaysEvent, CallHistorySettingsUpdateCallsLimitEvent>;

} // namespace merrow
