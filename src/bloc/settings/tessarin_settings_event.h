/*
 * Defines the changes the caller-information settings page can ask for, one struct per setting,
 * gathered in a variant from which the controller handles one alternative at a time. Period and
 * session limit travel as texts, the three blocks as switches, and each struct compares by value.
 */
#pragma once

#include <QString>

#include <variant>

namespace merrow {

struct TessarinSettingsUpdatePeriodInDaysEvent {
    // A text such as "7", stored as it comes, with no conversion to a number.
    QString periodInDays;
    bool operator==(const TessarinSettingsUpdatePeriodInDaysEvent &) const = default;
};
struct TessarinSettingsUpdateSessionsLimitEvent {
    QString sessionsLimit;
    bool operator==(const TessarinSettingsUpdateSessionsLimitEvent &) const = default;
};
struct TessarinSettingsUpdateGeneralInfoLimitEvent {
    bool enabled = false;
    bool operator==(const TessarinSettingsUpdateGeneralInfoLimitEvent &) const = default;
};
struct TessarinSettingsUpdateAllSessionsForPeriodEvent {
    bool enabled = false;
    bool operator==(const TessarinSettingsUpdateAllSessionsForPeriodEvent &) const = default;
};
struct TessarinSettingsUpdateTopPagesForPeriodEvent {
    bool enabled = false;
    bool operator==(const TessarinSettingsUpdateTopPagesForPeriodEvent &) const = default;
};

using TessarinSettingsEvent =
    std::variant<TessarinSettingsUpdatePeriodInDaysEvent, TessarinSettingsUpdateSessionsLimitEvent,
                 TessarinSettingsUpdateGeneralInfoLimitEvent, TessarinSettingsUpdateAllSessionsForPeriodEvent,
                 TessarinSettingsUpdateTopPagesForPeriodEvent>;

} // namespace merrow
