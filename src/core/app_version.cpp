/*
 * Puts together the identity of the running build and renders it as JSON or as a single line of
 * text. Name and version come from build-time macros, branch and commit from two small asset
 * files, and the platform from the compiler's target.
 */
#include "core/app_version.h"

#include "build_config.h"
#include "core/app_logs.h"

#include <QFile>

namespace merrow {

QString buildPlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// fromJson reads these same five keys back, so a key renamed here must be renamed there too.
Json AppInfo::toJson() const
{
    return Json{{"name", toStd(name)},
                {"version", toStd(version)},
                {"branch", toStd(branch)},
                {"commit", toStd(commit)},
                {"platform", toStd(platform)}};
}

AppInfo AppInfo::fromJson(const Json &json)
{
    json_read::object(json, "app_info");
    return AppInfo{json_read::text(json, "name"), json_read::text(json, "version"), json_read::text(json, "branch"),
                   json_read::text(json, "commit"), json_read::text(json, "platform")};
}

static QString readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the build information asset " + path.toStdString());
    // Trimmed so that a line break at the end of the asset can't get into the one-line names.
    return QString::fromUtf8(file.readAll()).trimmed();
}

AppVersion AppVersion::ensureInitialized(const QString &assetFolder)
{
    log().d(QStringLiteral("AppVersion:ensureInitialized"));
    // QStringLiteral needs both macros to be string literals.
    return AppVersion(AppInfo{QStringLiteral(MERROW_APP_NAME), QStringLiteral(MERROW_APP_VERSION),
                              readAsset(assetFolder + QStringLiteral("/git.branch")),
                              readAsset(assetFolder + QStringLiteral("/git.commit")), buildPlatform()});
}

QString AppVersion::fullName() const
{
    return QStringList{m_info.platform, m_info.name, m_info.version, m_info.branch, m_info.commit}.join(' ');
}

// Shortens the platform to its capital initial and the commit to seven characters: linux, App,
// 1.2.0, main and 0123456789 give "L App 1.2.0 main 0123456".
QString AppVersion::sipFullName() const
{
    QString platform = m_info.platform;
    if (!platform.isEmpty())
        platform = platform.left(1).toUpper();
    return QStringList{platform, m_info.name, m_info.version, m_info.branch, m_info.commit.left(7)}.join(' ');
}

QString AppVersion::sipUserAgent() const
{
    return QStringLiteral("JsSIP ") + sipFullName();
}

} // namespace merrow
