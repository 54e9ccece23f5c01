/*
 * Posts the SIP login and project to the server and reduces the reply to a yes or no, without
 * raising an error reply as a failure.
 */
#include "data_providers/api_data_providers/call_statistic_data_provider.h"

namespace merrow {

QCoro::Task<bool> CallStatisticDataProvider::setQELCallStatisticRedis(QString sip, QString projectId)
{
    return call(QStringLiteral("CallStatisticDataProvider:setQELCallStatisticRedis"),
                [this, sip, projectId]() -> QCoro::Task<bool> {
                    const Json params{{"sip", toStd(sip)}, {"projectId", toStd(projectId)}, {"isQELApp", true}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/jyx")),
                        ApiClient::rpcRequest(QStringLiteral("setMerrowdeskCallStatisticsRedis"), params));
                    // An error reply is read like any other: it has no "result" and gives false.
                    auto result = reply.find("result");
                    // The type is tested before get(), which would throw on a value that is not a
                    // string. A boolean true therefore gives false, as does "ok" in lower case.
                    co_return result != reply.end() && result->is_string() && result->get<std::string>() == "OK";
                });
}

} // namespace merrow
