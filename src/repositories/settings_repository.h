#pragma once

#include "models/settings/settings.h"

namespace merrow {

class SettingsDataProvider;
class UserDataProvider;

// The settings document as controllers see it: the stored one or the defaults. Every read goes
// to the store afresh; nothing is kept in memory.
class SettingsRepository {
public:
    // `users` may be null (the repository start-up uses only to read the window settings).
    explicit SettingsRepository(SettingsDataProvider &settings, UserDataProvider *users = nullptr)
        : m_settings(settings), m_users(users) {}

    // The stored document, or Settings::defaultState() when none is stored or it can't be read.
    // Never writes.
    Settings getSettings();
    void setSettings(const Settings &settings);

protected:
    SettingsDataProvider &m_settings;
    UserDataProvider *m_users;
};

} // namespace merrow
