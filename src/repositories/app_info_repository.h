#pragma once

#include "core/app_version.h"

#include <memory>
#include <optional>

namespace merrow {

class AppInfoDataProvider;

// The stored build information.
class AppInfoRepository {
public:
    explicit AppInfoRepository(AppInfoDataProvider provider);
    ~AppInfoRepository();

    std::optional<AppInfo> getAppInfo();
    void setAppInfo(const AppInfo &info);

private:
    std::unique_ptr<AppInfoDataProvider> m_provider;
};

} // namespace merrow
