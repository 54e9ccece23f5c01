#include "core/app_urls.h"

#include "core/app_logs.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace merrow {

QString AppStage::text() const
{
    return name() + QStringLiteral("(") + values().apiBaseUrl + QStringLiteral(")");
}

QString ProdStage::stageFilePath()
{
    const QString fromEnv = qEnvironmentVariable("MERROW_STAGE_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/stage.json");
}

StageValues ProdStage::applyOverrides(StageValues values, const QByteArray &source, QString *error)
{
    using nlohmann::json;
    const json doc = json::parse(source.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error)
            *error = QStringLiteral("the stage file is not a JSON object");
        return values;
    }
    QStringList problems;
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
        if (doc[key].is_number_integer())
            field = doc[key].get<int>();
        else
            problems << QString::fromLatin1(key);
    };
    auto list = [&](const char *key, QStringList &field) {
        if (!doc.contains(key))
            return;
        const json &value = doc[key];
        if (!value.is_array()) {
            problems << QString::fromLatin1(key);
            return;
        }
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
    list("extraCaCertificates", values.extraCaCertificates);
    if (!problems.isEmpty() && error)
        *error = QStringLiteral("wrong type for ") + problems.join(QStringLiteral(", "));
    return values;
}

ProdStage ProdStage::load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return ProdStage();
    if (!file.open(QIODevice::ReadOnly)) {
        log().w(QStringLiteral("ProdStage:load cannot read ") + path, file.errorString());
        return ProdStage();
    }
    QString error;
    StageValues values = applyOverrides(StageValues{}, file.readAll(), &error);
    if (!error.isEmpty())
        log().w(QStringLiteral("ProdStage:load ") + path, error);
    return ProdStage(std::move(values));
}

void AppUrls::ensureInitialized(std::shared_ptr<const AppStage> stage)
{
    log().d(QStringLiteral("AppUrls:ensureInitialized ") + stage->text());
    m_stage = std::move(stage);
}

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
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    for (const QString &path : pemFiles) {
        const auto certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty()) {
            log().w(QStringLiteral("installExtraCaCertificates: no certificate in ") + path);
            continue;
        }
        config.addCaCertificates(certificates);
    }
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace merrow
