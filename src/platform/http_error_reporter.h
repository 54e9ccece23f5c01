#pragma once

#include "core/error_reporter.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <map>

namespace merrow {

// Posts error events to the store endpoint of an error-tracking DSN
// ("https://<public key>@<host>[:port]/<project id>").
class HttpErrorReporter final : public QObject, public ErrorReporter {
    Q_OBJECT
public:
    struct Dsn {
        QUrl storeUrl;
        QString publicKey;
    };
    // Parses a DSN; none when it is empty or malformed.
    static std::optional<Dsn> parseDsn(const QString &dsn);

    HttpErrorReporter(Dsn dsn, QString release, double tracesSampleRate, QObject *parent = nullptr);

    bool isEnabled() const override { return true; }
    void capture(const ErrorReport &report) override;
    void setUser(std::optional<ErrorReportUser> user) override;
    void setContext(const QString &name, const nlohmann::ordered_json &value) override;
    void flush(std::chrono::milliseconds timeout) override;

    // The event body that capture() sends (also used by tests).
    nlohmann::ordered_json buildEvent(const ErrorReport &report) const;

private:
    Dsn m_dsn;
    QString m_release;
    double m_tracesSampleRate;
    std::optional<ErrorReportUser> m_user;
    std::map<QString, nlohmann::ordered_json> m_contexts;
    QNetworkAccessManager m_network;
    int m_inFlight = 0;
};

} // namespace merrow
