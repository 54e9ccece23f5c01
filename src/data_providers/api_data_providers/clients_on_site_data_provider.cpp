#include "data_providers/api_data_providers/clients_on_site_data_provider.h"

namespace merrow {

QCoro::Task<std::vector<ClientOnSite>> ClientsOnSiteDataProvider::getClientOnSiteList(long long projectId)
{
    return call(QStringLiteral("ClientsOnSiteDataProvider:getClientOnSiteList"),
                [this, projectId]() -> QCoro::Task<std::vector<ClientOnSite>> {
                    // Built before the co_await: g++ 12 cannot keep a braced list of literals across one.
                    const Json params{{"projectId", projectId}};
                    const Json reply =
                        co_await client().post(url(QStringLiteral("/jyx-pi/api/start")),
                                               ApiClient::rpc2Request(QStringLiteral("getRealtimeUsers"), params, 1));
                    const Json &result = json_read::field(reply, "result");
                    std::vector<ClientOnSite> visitors;
                    if ((result.is_object() || result.is_array()) && result.empty())
                        co_return visitors;
                    // Keyed by visitor; the keys mean nothing to us, the order is the server's.
                    for (const auto &visitor : json_read::object(result, "result"))
                        visitors.push_back(ClientOnSite::fromJson(visitor));
                    co_return visitors;
                });
}

} // namespace merrow
