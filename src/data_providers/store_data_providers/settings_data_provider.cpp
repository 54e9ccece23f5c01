#include "data_providers/store_data_providers/settings_data_provider.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace merrow {

std::optional<Settings> SettingsDataProvider::getSettings()
{
    return readRecord(m_storage, recordName, QStringLiteral("SettingsDataProvider:getSettings"),
                      [](const Json &json) { return Settings::fromJson(json); });
}

void SettingsDataProvider::setSettings(const Settings &settings)
{
    log().d(QStringLiteral("SettingsDataProvider:setSettings"));
    m_storage.set(QString::fromLatin1(recordName), settings.toJson());
}

void SettingsDataProvider::setDefaultSettings()
{
    log().d(QStringLiteral("SettingsDataProvider:setDefaultSettings"));
    setSettings(Settings::defaultState());
}

void SettingsDataProvider::clear()
{
    log().d(QStringLiteral("SettingsDataProvider:clear"));
    m_storage.remove(QString::fromLatin1(recordName));
}

} // namespace merrow
