/*
 * Posts the already encoded settings together with the login and platform, and returns the
 * server's boolean answer. Failures are logged at debug level only, so the caller has to act on
 * them.
 */
#include "data_providers/api_data_providers/cloud_settings_data_provider.h"

#include "core/app_version.h"

namespace merrow {

QCoro::Task<bool> CloudSettingsDataProvider::saveSettingsToCloud(QString login, QString settingsBase64)
{
    return call(QStringLiteral("SaveSettingsToCloudDataProvider:saveSettingsToCloud"),
                [this, login, settingsBase64]() -> QCoro::Task<bool> {
                    const Json params{{"login", login.toStdString()},
                                      {"platform", buildPlatform().toStdString()},
                                      {"settings", settingsBase64.toStdString()}};
                    const Json reply = co_await client().post(
                        url(QStringLiteral("/jyx")), ApiClient::rpcRequest(QStringLiteral("saveSettings"), params));
                    // Runs first so that the server's own message reaches the caller. A "result"
                    // of false is not a failure and is returned as false.
                    throwIfErrorReply(reply);
                    co_return json_read::boolean(reply, "result");
                },
                // A failed upload is no error of the program: the caller tells the manager.
                {.level = LogLevel::debug});
}

} // namespace merrow
