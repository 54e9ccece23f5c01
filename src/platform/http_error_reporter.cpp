#include "platform/http_error_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <typeinfo>

namespace merrow {

std::optional<HttpErrorReporter::Dsn> HttpErrorReporter::parseDsn(const QString &dsn)
{
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") || url.host().isEmpty()
        || url.userName().isEmpty())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    const QString project = path.mid(slash + 1);
    if (project.isEmpty())
        return std::nullopt;
    QUrl store;
    store.setScheme(url.scheme());
    store.setHost(url.host());
    store.setPort(url.port());
    store.setPath(path.left(slash) + "/api/" + project + "/store/");
    return Dsn{store, url.userName()};
}

HttpErrorReporter::HttpErrorReporter(Dsn dsn, QString release, double tracesSampleRate, QObject *parent)
    : QObject(parent), m_dsn(std::move(dsn)), m_release(std::move(release)), m_tracesSampleRate(tracesSampleRate)
{}

nlohmann::ordered_json HttpErrorReporter::buildEvent(const ErrorReport &report) const
{
    using json = nlohmann::ordered_json;
    json frames = json::array();
    // The protocol lists frames outermost first.
    for (auto it = report.stack.crbegin(); it != report.stack.crend(); ++it)
        frames.push_back({{"function", it->toStdString()}});
    json event = {
        {"event_id", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
        {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
        {"platform", "native"},
        {"level", "error"},
        {"release", m_release.toStdString()},
        {"exception",
         {{"values",
           json::array({{{"type", report.type.toStdString()},
                         {"value", report.message.toStdString()},
                         {"stacktrace", {{"frames", frames}}}}})}}},
    };
    if (!report.label.isEmpty())
        event["tags"] = {{"label", report.label.toStdString()}};
    if (m_user)
        event["user"] = {{"id", m_user->id.toStdString()},
                         {"username", m_user->username.toStdString()},
                         {"sip_login", m_user->sipLogin.toStdString()}};
    json contexts = json::object();
    for (const auto &[name, value] : m_contexts)
        contexts[name.toStdString()] = value;
    contexts["trace"] = {{"sample_rate", m_tracesSampleRate}};
    event["contexts"] = contexts;
    return event;
}

void HttpErrorReporter::capture(const ErrorReport &report)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, report] { capture(report); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(m_dsn.storeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("X-Sentry-Auth",
                         QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2")
                             .arg(m_release, m_dsn.publicKey)
                             .toUtf8());
    request.setTransferTimeout(20000);
    ++m_inFlight;
    QNetworkReply *reply = m_network.post(request, QByteArray::fromStdString(buildEvent(report).dump()));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        --m_inFlight;
        reply->deleteLater();
    });
}

void HttpErrorReporter::setUser(std::optional<ErrorReportUser> user)
{
    m_user = std::move(user);
}

void HttpErrorReporter::setContext(const QString &name, const nlohmann::ordered_json &value)
{
    m_contexts[name] = value;
}

void HttpErrorReporter::flush(std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (m_inFlight > 0 && elapsed.elapsed() < timeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace merrow
