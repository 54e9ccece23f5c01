#include "data_providers/api_data_providers/cloud_settings_data_provider.h"

#include "core/app_version.h"

namespace merrow {

QCoro::Task<bool> CloudSettingsDataProvider::saveSettingsToCloud(QString login, QString settingsBase64)
{
    const QString label = QStringLiteral("SaveSettingsToCloudDataProvider:saveSettingsToCloud");
    log().d(label);
    std::exception_ptr failure;
    try {
        const Json params{{"login", login.toStdString()},
                          {"platform", buildPlatform().toStdString()},
                          {"settings", settingsBase64.toStdString()}};
        const Json reply = co_await client().post(url(QStringLiteral("/jyx")),
                                                  ApiClient::rpcRequest(QStringLiteral("saveSettings"), params));
        throwIfErrorReply(reply);
        co_return json_read::boolean(reply, "result");
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed upload is no error of the program: the caller tells the manager.
    fail(label, failure, LogLevel::debug);
}

} // namespace merrow
