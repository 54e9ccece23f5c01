#include "repositories/app_info_repository.h"

#include "core/app_logs.h"

namespace merrow {

std::optional<AppInfo> AppInfoRepository::getAppInfo()
{
    log().d(QStringLiteral("AppInfoRepository:getAppInfo"));
    return m_provider.getAppInfo();
}

void AppInfoRepository::setAppInfo(const AppInfo &info)
{
    log().d(QStringLiteral("AppInfoRepository:setAppInfo"));
    m_provider.setAppInfo(info);
}

} // namespace merrow
