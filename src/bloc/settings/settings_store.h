#pragma once

#include "core/app_logs.h"
#include "repositories/settings_repository.h"

#include <exception>

namespace merrow {

// What every settings page's controller does with a change: read the stored document afresh, let
// `change` set its part of it, and store the whole document. Reading afresh keeps what another
// controller stored meanwhile (the window size, say, while the language changes). A failure is
// logged at error level under `label` and passed on as false; the caller's state then stays.
template <class Change>
bool changeStoredSettings(SettingsRepository &settings, const QString &label, Change change)
{
    try {
        Settings document = settings.getSettings();
        change(document);
        settings.setSettings(document);
        return true;
    } catch (...) {
        log().e(label, std::current_exception());
        return false;
    }
}

} // namespace merrow
