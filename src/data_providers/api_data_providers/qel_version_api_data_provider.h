#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"

#include <qcoro/qcorotask.h>

namespace merrow {

// Asks the API server whether a newer build exists ("checkVersion").
class QELVersionAPIDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // The severity name of the update for the given build: "none" when the server answers false,
    // otherwise the server's "severity" ("none", "minor", "major", "critical"; unknown names are
    // passed on). Fails with MessageException carrying the classified text.
    QCoro::Task<QString> checkQELVersion(QString appName, QString branchName, QString version, QString commitHash,
                                         QString platform);
};

} // namespace merrow
