#include "repositories/app_info_repository.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/app_info_data_provider.h"

namespace merrow {

AppInfoRepository::AppInfoRepository(AppInfoDataProvider provider)
    : m_provider(std::make_unique<AppInfoDataProvider>(provider))
{}

AppInfoRepository::~AppInfoRepository() = default;

std::optional<AppInfo> AppInfoRepository::getAppInfo()
{
    log().d(QStringLiteral("AppInfoRepository:getAppInfo"));
    return m_provider->getAppInfo();
}

void AppInfoRepository::setAppInfo(const AppInfo &info)
{
    log().d(QStringLiteral("AppInfoRepository:setAppInfo"));
    m_provider->setAppInfo(info);
}

} // namespace merrow
