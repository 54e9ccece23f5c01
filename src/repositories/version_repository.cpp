#include "repositories/version_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/qel_version_api_data_provider.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"

#include <stdexcept>

namespace merrow {

VersionRepository::VersionRepository(AppInfoDataProvider appInfo, std::unique_ptr<QELVersionAPIDataProvider> api)
    : m_appInfo(std::make_unique<AppInfoDataProvider>(appInfo)), m_api(std::move(api))
{}

VersionRepository::~VersionRepository() = default;

QCoro::Task<QString> VersionRepository::checkVersion()
{
    log().d(QStringLiteral("VersionRepository:checkVersion"));
    const std::optional<AppInfo> info = m_appInfo->getAppInfo();
    if (!info)
        throw std::runtime_error("no build information is stored");
    co_return co_await m_api->checkQELVersion(info->name, info->branch, info->version, info->commit, info->platform);
}

} // namespace merrow
