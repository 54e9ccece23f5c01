/*
 * Fetches caller information from two sources that need different preparation. The analytics
 * request uses the stored user and settings as they are, while the CRM request first goes through
 * the inherited refreshUser.
 */
#include "repositories/tessar_info_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/api_data_providers/tessar_info_api_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

TessarInfoRepository::TessarInfoRepository(UserDataProvider &users, SettingsDataProvider &settings,
                                           std::unique_ptr<TessarInfoAPIDataProvider> tessarInfo,
                                           std::unique_ptr<MiniCrmAPIDataProvider> miniCrm)
    : MiniCrmRepository(users, std::move(miniCrm), settings), m_tessarInfo(std::move(tessarInfo))
{}

// Defined here because deleting the provider needs its full type, which the header only declares.
TessarInfoRepository::~TessarInfoRepository() = default;

QCoro::Task<TessarInfo> TessarInfoRepository::getQELTessarInfo(QString clientId)
{
    log().d(QStringLiteral("TessarInfoRepository:getQELTessarInfo"));
    const std::optional<User> user = users().getUser();
    if (!user)
        throw std::runtime_error("no signed-in user is stored");
    const std::optional<Settings> stored = settings().getSettings();
    if (!stored)
        throw std::runtime_error("no settings are stored");
    // The reference points into `stored`, a local kept in the coroutine frame, so it remains valid
    // while the request is awaited.
    const TessarinSettings &tessarin = stored->tessarinSettings;
    co_return co_await m_tessarInfo->getQELTessarInfoData(QString::number(user->id), clientId, tessarin.periodInDays,
                                                          tessarin.sessionsLimit, user->kongAuthKey);
}

QCoro::Task<CRMCallData> TessarInfoRepository::getCallerDataFromCRM(QString number)
{
    log().d(QStringLiteral("TessarInfoRepository:getCallerDataFromCRM"));
    // Uses the user returned by the refresh, not a separate read of the store. An exception from
    // the refresh ends the coroutine before the request is made.
    const User user = co_await refreshUser();
    co_return co_await m_tessarInfo->getCallerDataFromCRM(QString::number(user.id), number);
}

} // namespace merrow
