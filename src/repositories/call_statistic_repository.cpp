#include "repositories/call_statistic_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/call_statistic_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

CallStatisticRepository::CallStatisticRepository(std::unique_ptr<CallStatisticDataProvider> provider,
                                                 UserDataProvider &users)
    : m_provider(std::move(provider)), m_users(users)
{}

CallStatisticRepository::~CallStatisticRepository() = default;

QCoro::Task<bool> CallStatisticRepository::setQELCallStatisticRedis()
{
    log().d(QStringLiteral("CallStatisticRepository:setQELCallStatisticRedis"));
    const std::optional<User> user = m_users.getUser();
    if (!user)
        throw std::runtime_error("no signed-in user to report the call statistic for");
    co_return co_await m_provider->setQELCallStatisticRedis(user->qelSip, QString::number(user->id));
}

} // namespace merrow
