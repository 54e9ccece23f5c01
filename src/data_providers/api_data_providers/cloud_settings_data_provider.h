#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// Uploads the settings document to the API server ("saveSettings"), so that the next sign-in
// gets it back.
class CloudSettingsDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // `settingsBase64`: the base64 of the stored settings document's JSON text. Gives the server's
    // "result" (true when it stored the copy). Fails with MessageException carrying the server's
    // message or the classified text.
    QCoro::Task<bool> saveSettingsToCloud(QString login, QString settingsBase64);
};

} // namespace merrow
