#pragma once

#include "data_providers/store_data_providers/app_info_data_provider.h"

#include <optional>

namespace merrow {

// The stored build information.
class AppInfoRepository {
public:
    explicit AppInfoRepository(AppInfoDataProvider provider) : m_provider(provider) {}

    std::optional<AppInfo> getAppInfo();
    void setAppInfo(const AppInfo &info);

private:
    AppInfoDataProvider m_provider;
};

} // namespace merrow
