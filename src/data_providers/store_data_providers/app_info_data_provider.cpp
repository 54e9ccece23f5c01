#include "data_providers/store_data_providers/app_info_data_provider.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

namespace merrow {

std::optional<AppInfo> AppInfoDataProvider::getAppInfo()
{
    return readRecord(m_storage, recordName, QStringLiteral("AppInfoDataProvider:getAppInfo"),
                      [](const Json &json) { return AppInfo::fromJson(json); });
}

void AppInfoDataProvider::setAppInfo(const AppInfo &info)
{
    log().d(QStringLiteral("AppInfoDataProvider:setAppInfo"));
    m_storage.set(QString::fromLatin1(recordName), info.toJson());
}

} // namespace merrow
