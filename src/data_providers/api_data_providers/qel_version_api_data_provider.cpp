#include "data_providers/api_data_providers/qel_version_api_data_provider.h"

namespace merrow {

QCoro::Task<QString> QELVersionAPIDataProvider::checkQELVersion(QString appName, QString branchName, QString version,
                                                                QString commitHash, QString platform)
{
    return call(QStringLiteral("QELVersionAPIDataProvider:checkQELVersion"),
                [this, appName, branchName, version, commitHash, platform]() -> QCoro::Task<QString> {
                    const Json params{{"appName", appName.toStdString()},
                                      {"branchName", branchName.toStdString()},
                                      {"version", version.toStdString()},
                                      {"commitHash", commitHash.toStdString()},
                                      {"platform", platform.toStdString()}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/jyx")), ApiClient::rpcRequest(QStringLiteral("checkVersion"), params));
                    // The reply must carry "result" (one with "error" instead fails as an unexpected reply).
                    const Json &result = json_read::field(reply, "result");
                    if (result == false)
                        co_return QStringLiteral("none");
                    co_return json_read::text(json_read::object(result, "result"), "severity");
                });
}

} // namespace merrow
