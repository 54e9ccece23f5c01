#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow {

// The operating system the build runs on, as it is named on the wire.
QString buildPlatform();

// Build information: name, version, source branch, commit and platform.
struct AppInfo {
    QString name;
    QString version;
    QString branch;
    QString commit;
    QString platform;

    bool operator==(const AppInfo &) const = default;

    Json toJson() const;
    // All five keys are required as texts; throws JsonReadError otherwise.
    static AppInfo fromJson(const Json &json);
};

// The running build's information, read once at start-up.
class AppVersion {
public:
    // Reads the name and version of this build and the "git.branch" and "git.commit" assets
    // (from `assetFolder`); throws when an asset is missing.
    static AppVersion ensureInitialized(const QString &assetFolder = QStringLiteral(":/assets"));
    explicit AppVersion(AppInfo info) : m_info(std::move(info)) {}

    const AppInfo &info() const { return m_info; }
    QString fullName() const;
    QString sipFullName() const;
    QString sipUserAgent() const;
    Json asJson() const { return m_info.toJson(); }

private:
    AppInfo m_info;
};

} // namespace merrow
