#include "repositories/call_history_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/call_history_data_provider.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

CallHistoryRepository::CallHistoryRepository(UserDataProvider &users, SettingsDataProvider &settings,
                                             std::unique_ptr<CallHistoryDataProvider> provider, TimeSource time)
    : m_users(users), m_settings(settings), m_provider(std::move(provider)), m_cache(time, std::chrono::seconds(5))
{}

CallHistoryRepository::~CallHistoryRepository() = default;

QCoro::Task<CallHistory>
CallHistoryRepository::getCachedCallHistoryList(std::function<void(const CallHistory &)> onDeferredDone)
{
    log().d(QStringLiteral("CallHistoryRepository:getCachedCallHistoryList"));
    return m_cache.get([this] { return getCallHistoryList(); },
                       [onDeferredDone = std::move(onDeferredDone)](const CallHistory &history) {
                           if (onDeferredDone)
                               onDeferredDone(history);
                       });
}

QCoro::Task<CallHistory> CallHistoryRepository::getCallHistoryList()
{
    log().d(QStringLiteral("CallHistoryRepository:getCallHistoryList"));
    const std::optional<User> user = m_users.getUser();
    if (!user)
        throw std::runtime_error("no signed-in user to load the call history for");
    const std::optional<Settings> settings = m_settings.getSettings();
    if (!settings)
        throw std::runtime_error("no settings are stored to load the call history with");
    const CallHistorySettings &period = settings->callHistorySettings;
    CallHistory history;
    history.myCalls = co_await m_provider->getMyCallList(period.periodInDays, period.callsLimit, user->extensionNumber,
                                                         user->kongAuthKey);
    history.missedCalls = co_await m_provider->getMissedCallList(period.periodInDays, period.callsLimit, user->id,
                                                                 user->userId, user->kongAuthKey);
    co_return history;
}

void CallHistoryRepository::dispose()
{
    log().d(QStringLiteral("CallHistoryRepository:dispose"));
    m_cache.dispose();
}

} // namespace merrow
