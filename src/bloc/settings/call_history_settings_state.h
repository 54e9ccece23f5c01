#pragma once

#include "models/settings/settings.h"

#include <QString>

namespace merrow {

// How many days back and how many calls the call history asks for, as the texts stored.
struct CallHistorySettingsState {
    QString periodInDays;
    QString callsLimit;

    static CallHistorySettingsState fromSettings(const CallHistorySettings &settings)
    {
        return {settings.periodInDays, settings.callsLimit};
    }
    bool operator==(const CallHistorySettingsState &) const = default;
};

} // namespace merrow
