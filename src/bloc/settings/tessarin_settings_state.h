#pragma once

#include "models/settings/settings.h"

#include <QString>

namespace merrow {

// What the visitor information of a caller asks for and which of its blocks it shows.
struct TessarinSettingsState {
    QString periodInDays;
    QString sessionsLimit;
    bool enabledGeneralInfo = true;
    bool enabledTopPagesForPeriod = true;
    bool enabledAllSessionsForPeriod = true;

    static TessarinSettingsState fromSettings(const TessarinSettings &settings)
    {
        return {settings.periodInDays, settings.sessionsLimit, settings.enabledGeneralInfo,
                settings.enabledTopPagesForPeriod, settings.enabledAllSessionsForPeriod};
    }
    bool operator==(const TessarinSettingsState &) const = default;
};

} // namespace merrow
