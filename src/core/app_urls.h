#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace merrow {

// Every server and web address the program uses. Each is a setting: the production values are
// compiled in and any of them can be overridden by a stage file (JSON object, same keys), so
// tests and local runs can point everything at 127.0.0.1.
struct StageValues {
    QString apiBaseUrl = QStringLiteral("https://api.quendrova.com");
    QString wssHost = QStringLiteral("ws.quendrova.com");
    int wssNotificationPort = 443; // the notification channel's port
    int wssMessengerPort = -1;     // the messenger channel's port; -1: the scheme's default
    QString siteUrl = QStringLiteral("https://quendrova.com");
    QString webAppUrl = QStringLiteral("https://app.quendrova.com");
    QString reportsUrl = QStringLiteral("https://reports.quendrova.com/");
    QString errorReportingDsn; // empty: error reporting is off
    QString serviceStunServer = QStringLiteral("stun.quendrova.com:3478");
    QStringList publicStunServers = {
        QStringLiteral("stun.l.google.com:19302"),  QStringLiteral("stun1.l.google.com:19302"),
        QStringLiteral("stun2.l.google.com:19302"), QStringLiteral("stun3.l.google.com:19302"),
        QStringLiteral("stun4.l.google.com:19302"),
    };
    QString personalDataEmail = QStringLiteral("privacy@quendrova.com");
    // The realm of the SIP password digest sent at sign-in: the host name of the service's SIP
    // server (the same for every account).
    QString sipRealm = QStringLiteral("sip.quendrova.com");
    // The port of the account's registration server for SIP over secure WebSocket.
    int sipPort = 5071;
    // The service's SIP domain, named in the Referred-By of an attended transfer. Not the
    // registration server.
    QString sipDomain = QStringLiteral("quendrova.com");
    // Offer 127.0.0.1 ICE candidates: only for a stage whose SIP server and peers all run on this
    // machine (tests and the demo), so calls never need a route off the machine.
    bool iceLoopbackCandidates = false;
    // Extra CA certificates (PEM files) trusted besides the system's, e.g. a test CA.
    QStringList extraCaCertificates;

    bool operator==(const StageValues &) const = default;
};

// A stage file that can't be used.
class StageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppStage {
public:
    virtual ~AppStage() = default;
    virtual QString name() const = 0;
    virtual const StageValues &values() const = 0;

    QString apiBaseUrl() const { return values().apiBaseUrl; }
    QString wssHost() const { return values().wssHost; }
    QString siteUrl() const { return values().siteUrl; }
    QString webAppUrl() const { return values().webAppUrl; }
    QString reportsUrl() const { return values().reportsUrl; }
    QString errorReportingDsn() const { return values().errorReportingDsn; }
    QString sipRealm() const { return values().sipRealm; }
    QString supportChatUrl() const { return values().siteUrl + QStringLiteral("#chat_link"); }
    QString downloadUrl() const { return values().siteUrl + QStringLiteral("/download/"); }
    QString termsOfUseUrl() const { return values().siteUrl + QStringLiteral("/terms-of-use/"); }
    // The text form written to the log.
    QString text() const;
};

// The production stage, with the overrides of the stage file when there is one.
class ProdStage final : public AppStage {
public:
    explicit ProdStage(StageValues values = {}) : m_values(std::move(values)) {}
    QString name() const override { return QStringLiteral("ProdStage"); }
    const StageValues &values() const override { return m_values; }

    // The stage of this process. $MERROW_STAGE_FILE names a stage file that must be usable; without
    // it "stage.json" in the user's config folder is used when it exists. Throws StageFileError
    // when the file can't be used: running against production by mistake is worse than not starting.
    static ProdStage load();
    // Production values overridden by the file at `path`. A missing file gives the production
    // values unless it is `required`; a file that can't be read, is not a JSON object or has a
    // value of the wrong type throws StageFileError.
    static ProdStage load(const QString &path, bool required);
    // "stage.json" in the user's config folder.
    static QString stageFilePath();
    // `values` with the overrides of the stage file text `source`; throws StageFileError.
    static StageValues applyOverrides(StageValues values, const QByteArray &source);

private:
    StageValues m_values;
};

// Holds the stage of this process.
class AppUrls {
public:
    void ensureInitialized(std::shared_ptr<const AppStage> stage);
    const AppStage &stage() const;
    bool isInitialized() const { return m_stage != nullptr; }

private:
    std::shared_ptr<const AppStage> m_stage;
};

// Trusts the stage's extra CA certificates for every TLS connection of the process
// (verification itself stays on).
void installExtraCaCertificates(const QStringList &pemFiles);

} // namespace merrow
