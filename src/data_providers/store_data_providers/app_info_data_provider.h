#pragma once

#include "core/app_version.h"

#include <optional>

namespace merrow {

class LocalStorage;

// The build information of the last start, in the local store under "app_info".
class AppInfoDataProvider {
public:
    static constexpr const char *recordName = "app_info";

    explicit AppInfoDataProvider(LocalStorage &storage) : m_storage(storage) {}

    // The stored build information; none when absent or unreadable (logged).
    std::optional<AppInfo> getAppInfo();
    void setAppInfo(const AppInfo &info);

private:
    LocalStorage &m_storage;
};

} // namespace merrow
