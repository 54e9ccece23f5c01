/*
 * Decides which servers the process talks to. ProdStage::load picks a stage file, reads it and
 * lets applyOverrides lay its keys over the compiled-in values; the finished stage is then handed
 * to AppUrls, which must have it before stage() is called. installExtraCaCertificates works on its
 * own, changing Qt's process-wide TLS defaults.
 */
#include "core/app_urls.h"

#include "core/app_logs.h"
#include "core/json_read.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <limits>
#include <stdexcept>

namespace merrow {

QString AppStage::text() const
{
    return name() + QStringLiteral("(") + values().apiBaseUrl + QStringLiteral(")");
}

QString ProdStage::stageFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/stage.json");
}

// Works on its own copy of the values and returns it only when every known key present has the
// right type. Wrong types are collected instead of thrown at once, so one error names them all: a
// numeric siteUrl and a quoted sipPort give "wrong type for siteUrl, sipPort". Keys not looked up
// below are ignored, so a misspelt key changes nothing.
StageValues ProdStage::applyOverrides(StageValues values, const QByteArray &source)
{
    Json doc;
    try {
        doc = parseJsonText(source);
    } catch (const JsonTextError &error) {
        throw StageFileError(error.what());
    }
    if (!doc.is_object())
        throw StageFileError("it is not a JSON object");
    QStringList problems;
    // An absent key keeps the current value, while a JSON null counts as present and so as a wrong
    // type. The helpers below follow the same rule.
    auto text = [&](const char *key, QString &field) {
        if (!doc.contains(key))
            return;
        if (doc[key].is_string())
            field = QString::fromStdString(doc[key].get<std::string>());
        else
            problems << QString::fromLatin1(key);
    };
    auto number = [&](const char *key, int &field) {
        if (!doc.contains(key))
            return;
        const Json &value = doc[key];
        // A port or count: an integer that fits (a huge number would wrap).
        if (value.is_number_integer() && value >= std::numeric_limits<int>::min()
            && value <= std::numeric_limits<int>::max())
            field = value.get<int>();
        else
            problems << QString::fromLatin1(key);
    };
    auto flag = [&](const char *key, bool &field) {
        if (!doc.contains(key))
            return;
        if (doc[key].is_boolean())
            field = doc[key].get<bool>();
        else
            problems << QString::fromLatin1(key);
    };
    auto list = [&](const char *key, QStringList &field) {
        if (!doc.contains(key))
            return;
        const Json &value = doc[key];
        if (!value.is_array()) {
            problems << QString::fromLatin1(key);
            return;
        }
        // Collected aside, so the field changes only when every item is a string. The list
        // replaces the defaults rather than adding to them: [] leaves no entries.
        QStringList items;
        for (const auto &item : value) {
            if (!item.is_string()) {
                problems << QString::fromLatin1(key);
                return;
            }
            items << QString::fromStdString(item.get<std::string>());
        }
        field = items;
    };
    text("apiBaseUrl", values.apiBaseUrl);
    text("wssHost", values.wssHost);
    number("wssNotificationPort", values.wssNotificationPort);
    number("wssMessengerPort", values.wssMessengerPort);
    text("siteUrl", values.siteUrl);
    text("webAppUrl", values.webAppUrl);
    text("reportsUrl", values.reportsUrl);
    text("errorReportingDsn", values.errorReportingDsn);
    text("serviceStunServer", values.serviceStunServer);
    list("publicStunServers", values.publicStunServers);
    text("personalDataEmail", values.personalDataEmail);
    text("sipRealm", values.sipRealm);
    number("sipPort", values.sipPort);
    text("sipDomain", values.sipDomain);
    flag("iceLoopbackCandidates", values.iceLoopbackCandidates);
    list("extraCaCertificates", values.extraCaCertificates);
    if (!problems.isEmpty())
        throw StageFileError("wrong type for " + problems.join(QStringLiteral(", ")).toStdString());
    return values;
}

ProdStage ProdStage::load()
{
    const QString fromEnv = qEnvironmentVariable("MERROW_STAGE_FILE");
    // A variable that is set but empty counts as unset, and the optional file in the config folder
    // is used.
    if (!fromEnv.isEmpty())
        return load(fromEnv, true);
    return load(stageFilePath(), false);
}

ProdStage ProdStage::load(const QString &path, bool required)
{
    QFile file(path);
    // Checked apart from open, because only a missing file may fall back to production values; a
    // file that exists but can't be opened is an error even when it isn't required.
    if (!file.exists()) {
        if (required)
            throw StageFileError("the stage file " + path.toStdString() + " does not exist");
        return ProdStage();
    }
    if (!file.open(QIODevice::ReadOnly))
        throw StageFileError("cannot read the stage file " + path.toStdString() + ": "
                             + file.errorString().toStdString());
    try {
        return ProdStage(applyOverrides(StageValues{}, file.readAll()));
    } catch (const StageFileError &error) {
        // applyOverrides sees only the text, so the path is added to its message here.
        throw StageFileError("the stage file " + path.toStdString() + " is broken: " + error.what());
    }
}

void AppUrls::ensureInitialized(std::shared_ptr<const AppStage> stage)
{
    // Must come before the move, which empties the pointer. The stage must not be null, as it is
    // dereferenced here.
    log().d(QStringLiteral("AppUrls:ensureInitialized ") + stage->text());
    m_stage = std::move(stage);
}

// Throws instead of dereferencing a null pointer. The reference is good only while this object
// holds that stage, so don't keep it across another ensureInitialized.
const AppStage &AppUrls::stage() const
{
    if (!m_stage)
        throw std::logic_error("AppUrls: the stage is read before it was set");
    return *m_stage;
}

void installExtraCaCertificates(const QStringList &pemFiles)
{
    if (pemFiles.isEmpty())
        return;
    // Starts from the current default, so the certificates already trusted stay. Qt applies a new
    // default only to connections made later, so this must run before the first one that needs the
    // extra certificates.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    for (const QString &path : pemFiles) {
        const auto certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty()) {
            log().w(QStringLiteral("installExtraCaCertificates: no certificate in ") + path);
            // One unusable file is logged and skipped; the others still count.
            continue;
        }
        config.addCaCertificates(certificates);
    }
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace merrow
