#include "data_providers/api_data_providers/jyx_api_data_provider.h"

#include "api/api_exception.h"

namespace merrow {

QCoro::Task<bool> JYXAPIDataProvider::setJyxSipStatus(QString projectId, QString sip, bool isOnline)
{
    return call(
        QStringLiteral("JYXAPIDataProvider:setJyxSipStatus"), [this, projectId, sip, isOnline]() -> QCoro::Task<bool> {
            const Json params{{"projectId", toStd(projectId)}, {"sip", toStd(sip)}, {"jyxOffline", !isOnline}};
            const Json reply = co_await client().post(
                url(QStringLiteral("/jyx")), ApiClient::rpcRequest(QStringLiteral("catchJyxSipStatus"), params));
            // Anything but a boolean "result" (an error reply among them) is data of the wrong type.
            auto result = reply.find("result");
            if (result == reply.end() || !result->is_boolean())
                throw ReplyShapeError("the availability reply has no boolean result");
            co_return result->get<bool>();
        });
}

} // namespace merrow
