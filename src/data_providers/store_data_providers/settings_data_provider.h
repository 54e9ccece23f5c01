#pragma once

#include "models/settings/settings.h"

#include <optional>

namespace merrow {

class LocalStorage;

// The settings document in the local store under "settings".
class SettingsDataProvider {
public:
    static constexpr const char *recordName = "settings";

    explicit SettingsDataProvider(LocalStorage &storage) : m_storage(storage) {}

    // The stored document; none when absent or unreadable (logged).
    std::optional<Settings> getSettings();
    void setSettings(const Settings &settings);
    void setDefaultSettings();
    void clear();

private:
    LocalStorage &m_storage;
};

} // namespace merrow
