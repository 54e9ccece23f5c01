/*
 * Runs a read, change and write of the settings document inside one try block, so a throw at any
 * step ends as a logged false.
 */
#include "bloc/settings/settings_bloc.h"

#include "repositories/settings_repository.h"

#include <exception>

namespace merrow {

bool changeStoredSettings(SettingsRepository &settings, const QString &label,
                          const std::function<void(Settings &)> &change)
{
    try {
        // Works on a local copy, so when `change` throws, nothing half-changed is stored.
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
