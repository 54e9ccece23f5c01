/*
 * Changes to the application settings, each carrying the complete new value rather than a
 * difference from the old one.
 */
#pragma once

#include <QString>

#include <variant>

namespace merrow {

// The flag is the wanted state, not a toggle, so sending it twice gives the same setting.
struct ApplicationSettingsUpdateAlwaysOnTopEvent {
    bool alwaysOnTop = false;
    bool operator==(const ApplicationSettingsUpdateAlwaysOnTopEvent &) const = default;
};
// The chosen language's key.
struct ApplicationSettingsUpdateLangEvent {
    QString lang;
    bool operator==(const ApplicationSettingsUpdateLangEvent &) const = default;
};
// The window's new size, after a resize.
struct ApplicationSettingsUpdateAppSizeEvent {
    double width = 0;
    double height = 0;
    bool operator==(const ApplicationSettingsUpdateAppSizeEvent &) const = default;
};

using ApplicationSettingsEvent =
    std::variant<ApplicationSettingsUpdateAlwaysOnTopEvent, ApplicationSettingsUpdateLangEvent,
                 ApplicationSettingsUpdateAppSizeEvent>;

} // namespace merrow
