#pragma once

#include "models/settings/settings.h"

#include <QString>

namespace merrow {

// The application part of the settings: always on top, the language, the window size.
struct ApplicationSettingsState {
    bool alwaysOnTop = true;
    QString lang;
    double appWidth = 0;
    double appHeight = 0;

    static ApplicationSettingsState fromSettings(const ApplicationSettings &settings)
    {
        return {settings.alwaysOnTop, settings.lang, settings.appWidth, settings.appHeight};
    }
    bool operator==(const ApplicationSettingsState &) const = default;
};

} // namespace merrow
