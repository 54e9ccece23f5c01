#pragma once

#include "models/client_on_site.h"
#include "models/cache/callback_cache.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace merrow {

class ClientsOnSiteDataProvider;
class UserDataProvider;

// The visitors on the signed-in manager's project site, kept 5 s in a result cache.
class ClientsOnSiteRepository {
public:
    using Visitors = std::vector<ClientOnSite>;

    ClientsOnSiteRepository(UserDataProvider &users, std::unique_ptr<ClientsOnSiteDataProvider> provider,
                            TimeSource time);
    ~ClientsOnSiteRepository();

    // Through the cache: a fresh value at once; an expired one at once while one background load
    // runs, whose result reaches `onDeferredDone` (tie it to its owner's lifetime).
    QCoro::Task<Visitors> getCachedClientsOnSite(std::function<void(const Visitors &)> onDeferredDone = {});
    // One load without the cache. Fails when no user is stored or the request fails.
    QCoro::Task<Visitors> getClientsOnSiteList();
    // Forgets the cached value and cancels a running load.
    void dispose();

private:
    UserDataProvider &m_users;
    std::unique_ptr<ClientsOnSiteDataProvider> m_provider;
    CallbackCache<Visitors> m_cache;
};

} // namespace merrow
