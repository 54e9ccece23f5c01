/*
 * Loads the site visitors for the stored user, directly or through a five-second cache. The cached
 * path hands the cache a loader that calls the direct one, so both read the user afresh for each
 * request.
 */
#include "repositories/clients_on_site_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/clients_on_site_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

ClientsOnSiteRepository::ClientsOnSiteRepository(UserDataProvider &users,
                                                 std::unique_ptr<ClientsOnSiteDataProvider> provider, TimeSource time)
    : m_users(users), m_provider(std::move(provider)), m_cache(time, std::chrono::seconds(5))
{}

// Defined here, where the provider is a complete type, since unique_ptr must be able to delete it.
ClientsOnSiteRepository::~ClientsOnSiteRepository() = default;

QCoro::Task<ClientsOnSiteRepository::Visitors>
ClientsOnSiteRepository::getCachedClientsOnSite(std::function<void(const Visitors &)> onDeferredDone)
{
    log().d(QStringLiteral("ClientsOnSiteRepository:getCachedClientsOnSite"));
    return m_cache.get([this] { return getClientsOnSiteList(); },
                       [onDeferredDone = std::move(onDeferredDone)](const Visitors &visitors) {
                           // The callback is optional, and calling an empty std::function would
                           // throw std::bad_function_call.
                           if (onDeferredDone)
                               onDeferredDone(visitors);
                       });
}

QCoro::Task<ClientsOnSiteRepository::Visitors> ClientsOnSiteRepository::getClientsOnSiteList()
{
    log().d(QStringLiteral("ClientsOnSiteRepository:getClientsOnSiteList"));
    const std::optional<User> user = m_users.getUser();
    // Thrown inside the coroutine, so the caller sees it when awaiting the task, not at the call.
    if (!user)
        throw std::runtime_error("no signed-in user to load the site visitors for");
    co_return co_await m_provider->getClientOnSiteList(user->id);
}

void ClientsOnSiteRepository::dispose()
{
    log().d(QStringLiteral("ClientsOnSiteRepository:dispose"));
    m_cache.dispose();
}

} // namespace merrow
