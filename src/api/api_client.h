#pragma once

#include "core/clock.h"
#include "core/json_read.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace merrow {

struct AppDebug;
class AppVersion;

struct ApiClientConfig {
    // The value of the "user-agent" header: "JsSIP " and the build's full name.
    QString userAgent;
    // "host:port" of an HTTP proxy every request goes through; set only in debug mode.
    std::optional<QString> debugProxy;
    Millis connectTimeout{20000};
    Millis sendTimeout{20000};
    Millis receiveTimeout{20000};
    // A reply body larger than this is cut off while it arrives and fails as a reply of an
    // unexpected shape: no reply the service sends comes near it.
    qint64 maxReplyBytes = 16 * 1024 * 1024;
    // Timers of the phase timeouts and the back-off; required.
    Timers *timers = nullptr;
    // A whole number drawn uniformly from 1 to `max`; empty: the system's random source.
    std::function<int(int max)> randomSeconds;

    // The configuration of the running build: its user agent, and the debug proxy when debug
    // mode is on.
    static ApiClientConfig forBuild(const AppVersion &version, const AppDebug &debug);
};

// The HTTPS JSON client of one data provider. Every request carries the base headers
// ("user-agent", "Content-Type") and the headers added with setHeaders. Only statuses 200..299
// count as success; every failure is thrown as HttpTransportError (or ReplyShapeError /
// ReplyFormatError for a body that is not the JSON the caller needs) for ApiException to classify.
// After failures in a row (counted up to 3) each request first waits 1..count whole seconds.
// TLS is always verified against the process's CA certificates.
//
// The client must outlive nothing it starts: destroying it cancels the requests in flight, which
// then fail as cancelled.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(ApiClientConfig config, QObject *parent = nullptr);
    ~ApiClient() override;

    // POSTs `body` as JSON and returns the decoded reply, which must be a JSON object. A reply with
    // "error" is returned as well (and logged: as a warning, or at debug level for the code 32404).
    QCoro::Task<Json> post(QString url, Json body);
    // GETs `url` and returns the decoded reply (any JSON value).
    QCoro::Task<Json> get(QString url);

    // Adds headers (or replaces those of the same name) for this and every later request.
    void setHeaders(const std::map<QString, QString> &headers);
    // The headers every request carries, base headers first.
    std::vector<std::pair<QByteArray, QByteArray>> headers() const;

    int errorCount() const;
    static constexpr int maxErrorCount = 3;

    // JSON-RPC request bodies, keys in this order: {"id", "method", "params"} ...
    static Json rpcRequest(const QString &method, Json params, Json id = "1");
    // ... and {"id", "jsonrpc": "2.0", "method", "params"}.
    static Json rpc2Request(const QString &method, Json params, Json id);

    // `url` followed by "?" and the pairs as key=value joined by "&", values percent-encoded.
    static QString withQuery(const QString &url, const std::vector<std::pair<QString, QString>> &query);

private:
    struct Shared;
    static QCoro::Task<Json> run(std::shared_ptr<Shared> shared, QByteArray verb, QString url,
                                 std::optional<Json> body);

    std::shared_ptr<Shared> d;
};

} // namespace merrow
