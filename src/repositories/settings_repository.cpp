#include "repositories/settings_repository.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/settings_data_provider.h"

namespace merrow {

Settings SettingsRepository::getSettings()
{
    log().d(QStringLiteral("SettingsRepository:getSettings"));
    return m_settings.getSettings().value_or(Settings::defaultState());
}

void SettingsRepository::setSettings(const Settings &settings)
{
    log().d(QStringLiteral("SettingsRepository:setSettings"));
    m_settings.setSettings(settings);
}

} // namespace merrow
