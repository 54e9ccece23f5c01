#include "data_providers/store_data_providers/app_info_data_provider.h"

#include "app/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace merrow {

std::optional<AppInfo> AppInfoDataProvider::getAppInfo()
{
    log().d(QStringLiteral("AppInfoDataProvider:getAppInfo"));
    try {
        auto json = m_storage.get(QString::fromLatin1(recordName));
        if (!json)
            return std::nullopt;
        return AppInfo::fromJson(*json);
    } catch (...) {
        log().e(QStringLiteral("AppInfoDataProvider:getAppInfo"), std::current_exception());
        return std::nullopt;
    }
}

void AppInfoDataProvider::setAppInfo(const AppInfo &info)
{
    log().d(QStringLiteral("AppInfoDataProvider:setAppInfo"));
    m_storage.set(QString::fromLatin1(recordName), info.toJson());
}

} // namespace merrow
