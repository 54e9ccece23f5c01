#pragma once

#include "models/settings/settings.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace merrow {

class CloudSettingsDataProvider;
class SettingsDataProvider;
class UserDataProvider;

// The settings document as controllers see it: the stored one or the defaults. Every read goes
// to the store afresh; nothing is kept in memory.
class SettingsRepository {
public:
    // Without a user or a cloud (the repository start-up uses only to read the window settings).
    explicit SettingsRepository(SettingsDataProvider &settings);
    // `users` and `cloud` may be null.
    SettingsRepository(SettingsDataProvider &settings, UserDataProvider *users,
                       std::unique_ptr<CloudSettingsDataProvider> cloud);
    ~SettingsRepository();

    // The stored document, or Settings::defaultState() when none is stored or it can't be read.
    // Never writes.
    Settings getSettings();
    void setSettings(const Settings &settings);
    // Uploads the stored document (the defaults when none is stored) for the stored user. Fails
    // when no user is stored; none without a cloud provider; otherwise the server's answer.
    QCoro::Task<std::optional<bool>> saveSettingsToCloud();

protected:
    SettingsDataProvider &m_settings;
    UserDataProvider *m_users;
    std::unique_ptr<CloudSettingsDataProvider> m_cloud;
};

} // namespace merrow
