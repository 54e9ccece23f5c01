#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/client_on_site.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace merrow {

// The visitors on the project's web site now ("getRealtimeUsers" on "/jyx-pi/api/start").
class ClientsOnSiteDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // The visitors in the server's order. An empty "result" (object or list) is nobody. Fails with
    // MessageException (classified text) on transport failures, a reply without "result" (an error
    // reply included: its message is not shown) and a visitor that cannot be read.
    QCoro::Task<std::vector<ClientOnSite>> getClientOnSiteList(long long projectId);
};

} // namespace merrow
