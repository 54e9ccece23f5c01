#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace merrow {

class AppInfoDataProvider;
class QELVersionAPIDataProvider;

// Asks the API server whether a newer build exists for the stored build information.
class VersionRepository {
public:
    VersionRepository(AppInfoDataProvider appInfo, std::unique_ptr<QELVersionAPIDataProvider> api);
    ~VersionRepository();

    // The severity name the server gives ("none", "minor", "major", "critical" or another text).
    // Fails when no build information is stored or the server call fails.
    QCoro::Task<QString> checkVersion();

private:
    std::unique_ptr<AppInfoDataProvider> m_appInfo;
    std::unique_ptr<QELVersionAPIDataProvider> m_api;
};

} // namespace merrow
