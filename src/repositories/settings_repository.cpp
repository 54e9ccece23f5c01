/*
 * Serves the settings from the local store and uploads them for the stored user. The upload reads
 * through getSettings, so it sends the same document a controller would see, defaults included.
 */
#include "repositories/settings_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/cloud_settings_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

SettingsRepository::SettingsRepository(SettingsDataProvider &settings) : SettingsRepository(settings, nullptr, nullptr)
{}

SettingsRepository::SettingsRepository(SettingsDataProvider &settings, UserDataProvider *users,
                                       std::unique_ptr<CloudSettingsDataProvider> cloud)
    : m_settings(settings), m_users(users), m_cloud(std::move(cloud))
{}

// Defined here, where the cloud provider is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SettingsRepository::~SettingsRepository() = default;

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

QCoro::Task<std::optional<bool>> SettingsRepository::saveSettingsToCloud()
{
    log().d(QStringLiteral("SettingsRepository:saveSettingsToCloud"));
    // The user is checked before the cloud provider, so a missing user fails the task even when
    // there is nowhere to upload; the exception reaches whoever awaits it.
    const std::optional<User> user = m_users ? m_users->getUser() : std::nullopt;
    if (!user)
        throw std::runtime_error("no signed-in user to upload the settings for");
    const Settings settings = getSettings();
    if (!m_cloud)
        co_return std::nullopt;
    co_return co_await m_cloud->saveSettingsToCloud(user->username, settings.toBase64());
}

} // namespace merrow
