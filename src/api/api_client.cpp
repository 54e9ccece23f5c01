/*
 * Sends JSON requests over HTTP as coroutines that return the decoded reply or throw. Both post
 * and get go through run, which waits a random time after earlier failures, sends the stored
 * headers and body, suspends until the reply finishes and lets readReply turn it into JSON or an
 * exception. Meanwhile PhaseWatch aborts a request that stalls, and InFlight keeps its reply
 * listed so that the client's destructor can cancel it. The state is shared between the client and
 * its running coroutines, so a request can end after the client is gone. Failures are counted per
 * client, so one failing request also delays the others.
 */
#include "api/api_client.h"

#include "api/api_exception.h"
#include "core/app_debug.h"
#include "core/app_logs.h"
#include "core/app_version.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <set>
#include <stdexcept>

namespace merrow {

// The proxy is taken over only with qelDebug on and a text that isn't empty; its host:port form is
// checked when the client is built.
ApiClientConfig ApiClientConfig::forBuild(const AppVersion &version, const AppDebug &debug)
{
    ApiClientConfig config;
    config.userAgent = QStringLiteral("JsSIP ") + version.fullName();
    if (debug.qelDebug && debug.debugProxy && !debug.debugProxy->isEmpty())
        config.debugProxy = debug.debugProxy;
    return config;
}

// Coroutines reach the client's state through this alone and must not touch the ApiClient itself,
// which may be destroyed while they are suspended.
struct ApiClient::Shared {
    ApiClientConfig config;
    // Not owned: it has to outlive the client and also the requests that outlive the client.
    Timers *timers = nullptr;
    std::unique_ptr<QNetworkAccessManager> nam;
    // Names are unique without regard to case, as long as additions go through setHeaders.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Failures since the last decoded reply, from 0 to maxErrorCount. It is also the upper limit,
    // in seconds, of the delay before the next request.
    int errorCount = 0;
    bool closed = false;
    std::set<QNetworkReply *> inFlight;

    // The upper bound of bounded() is exclusive, so a max of 3 draws 1, 2 or 3. The clamp holds a
    // configured source to the same range; max must be at least 1.
    int randomSeconds(int max) const
    {
        const int drawn = config.randomSeconds ? config.randomSeconds(max)
                                               : static_cast<int>(QRandomGenerator::global()->bounded(1, max + 1));
        return std::clamp(drawn, 1, max);
    }
};

static void applyDebugProxy(QNetworkAccessManager &nam, const QString &hostPort)
{
    // The last colon splits the text: "localhost:8888" has it at index 9 and gives port 8888. With
    // no colon, or nothing before it, `ok` stays false and the proxy is refused.
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? hostPort.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) {
        log().w(QStringLiteral("ApiClient: the debug proxy is not host:port, not used: ") + hostPort);
        return;
    }
    // Every connection goes through the proxy, with no direct fallback. Server certificates are
    // still verified: a debugging proxy's CA is trusted through the stage's extra CA certificates.
    nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, hostPort.left(colon), static_cast<quint16>(port)));
    log().d(QStringLiteral("ApiClient: debug proxy PROXY ") + hostPort + QLatin1Char(';'));
}

ApiClient::ApiClient(ApiClientConfig config, QObject *parent) : QObject(parent), d(std::make_shared<Shared>())
{
    d->config = std::move(config);
    // Delays and timeouts all go through the timers, so a client without them is refused at once.
    if (!d->config.timers)
        throw std::invalid_argument("ApiClient: no timers were given");
    d->timers = d->config.timers;
    d->nam = std::make_unique<QNetworkAccessManager>();
    // run reads a reply after it has finished, and InFlight deletes it, so the manager must not.
    d->nam->setAutoDeleteReplies(false);
    if (d->config.debugProxy)
        applyDebugProxy(*d->nam, *d->config.debugProxy);
    d->headers = {{QByteArrayLiteral("user-agent"), d->config.userAgent.toUtf8()},
                  {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=UTF-8")}};
}

ApiClient::~ApiClient()
{
    // Meant for requests still in their delay, which aren't in `inFlight` yet: on waking they see
    // the flag and throw instead of sending.
    d->closed = true;
    // The requests in flight finish now as cancelled; their coroutines keep the shared part alive.
    const auto inFlight = d->inFlight;
    // abort() emits `finished` at once, which resumes the coroutine and takes its reply out of the
    // set. Hence the loop over a copy, and the check that a reply is still listed before its
    // pointer is used.
    for (QNetworkReply *reply : inFlight) {
        if (d->inFlight.count(reply))
            reply->abort();
    }
}

// Merges into the stored headers: names not given keep their values, and a name differing only in
// case replaces the value under the old spelling. A request still in its delay picks up the change
// too.
void ApiClient::setHeaders(const std::map<QString, QString> &headers)
{
    for (const auto &[name, value] : headers) {
        const QByteArray key = name.toUtf8();
        auto it = std::find_if(d->headers.begin(), d->headers.end(),
                               [&](const auto &h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
        if (it != d->headers.end())
            it->second = value.toUtf8();
        else
            d->headers.emplace_back(key, value.toUtf8());
    }
}

std::vector<std::pair<QByteArray, QByteArray>> ApiClient::headers() const
{
    return d->headers;
}

int ApiClient::errorCount() const
{
    return d->errorCount;
}

Json ApiClient::rpcRequest(const QString &method, Json params, Json id)
{
    Json body = Json::object();
    body["id"] = std::move(id);
    body["method"] = method.toStdString();
    body["params"] = std::move(params);
    return body;
}

// Differs from rpcRequest by the "jsonrpc" member, which JSON-RPC 2.0 requires.
Json ApiClient::rpc2Request(const QString &method, Json params, Json id)
{
    Json body = Json::object();
    body["id"] = std::move(id);
    body["jsonrpc"] = "2.0";
    body["method"] = method.toStdString();
    body["params"] = std::move(params);
    return body;
}

// Appends to a query already there: "/a?x=1" with q = "a b" becomes "/a?x=1&q=a%20b", while "/a"
// becomes "/a?q=a%20b". Encoding keeps an "&" or "=" inside a value from splitting it.
QString ApiClient::withQuery(const QString &url, const std::vector<std::pair<QString, QString>> &query)
{
    QString out = url;
    bool first = !url.contains(QLatin1Char('?'));
    for (const auto &[key, value] : query) {
        out += first ? QLatin1Char('?') : QLatin1Char('&');
        first = false;
        out += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

QCoro::Task<Json> ApiClient::post(QString url, Json body)
{
    // The copy of `d` lives in the coroutine's frame and keeps the shared state there until the
    // request ends.
    return run(d, QByteArrayLiteral("POST"), std::move(url), std::move(body));
}

QCoro::Task<Json> ApiClient::get(QString url)
{
    return run(d, QByteArrayLiteral("GET"), std::move(url), std::nullopt);
}

namespace {

// Resumes the coroutine when the reply has finished.
struct ReplyFinished {
    QNetworkReply *reply;
    // When this object dies the connection goes with it, so a late signal can't resume a destroyed
    // coroutine.
    QObject *context;
    // A reply that has already finished won't signal again, so waiting for it would hang.
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The coroutine continues inside the emission of `finished`, so the reply must not be
        // deleted directly there.
        QObject::connect(
            reply, &QNetworkReply::finished, context, [handle] { handle.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

// The phase timeouts of one request: connecting (up to the TLS handshake), sending (until the
// request is written) and receiving (between two pieces of the reply). An abort by one of them
// is reported as that timeout, not as a cancellation. Its connections and timer are tied to
// `guard`, which lives no longer than the watch.
class PhaseWatch {
public:
    PhaseWatch(Timers &timers, const ApiClientConfig &config, QObject &guard)
        : m_timers(timers), m_config(config), m_guard(guard)
    {}

    // Starts the connect timeout and follows `reply` through the phases.
    void follow(QNetworkReply *reply, bool isPost);
    // Called once the reply has finished, so that no timeout fires while it is being read. A
    // recorded timeout stays readable.
    void stop() { m_timer.cancel(); }
    // The timeout that aborted the request, if one did.
    std::optional<HttpTransportError::Kind> timedOut() const { return m_timedOut; }
    bool sawSslErrors() const { return m_sslErrors; }

private:
    enum class Phase { connecting, sending, receiving };

    void arm(Millis timeout, HttpTransportError::Kind kind);
    void sending();
    void receiving();

    Timers &m_timers;
    const ApiClientConfig &m_config;
    QObject &m_guard;
    QNetworkReply *m_reply = nullptr;
    Phase m_phase = Phase::connecting;
    std::optional<HttpTransportError::Kind> m_timedOut;
    bool m_sslErrors = false;
    // Holds the timeout of the current phase; arm sets it anew on each change of phase or sign of
    // progress.
    Timer m_timer;
};

void PhaseWatch::arm(Millis timeout, HttpTransportError::Kind kind)
{
    m_timer = m_timers.singleShot(timeout, &m_guard, [this, kind] {
        // Recorded before the abort, because abort() resumes the coroutine in the same call and
        // readReply asks for it there.
        m_timedOut = kind;
        m_reply->abort();
    });
}

void PhaseWatch::sending()
{
    m_phase = Phase::sending;
    arm(m_config.sendTimeout, HttpTransportError::Kind::sendTimeout);
}

void PhaseWatch::receiving()
{
    m_phase = Phase::receiving;
    arm(m_config.receiveTimeout, HttpTransportError::Kind::receiveTimeout);
}

void PhaseWatch::follow(QNetworkReply *reply, bool isPost)
{
    m_reply = reply;
    arm(m_config.connectTimeout, HttpTransportError::Kind::connectionTimeout);
    // Comes only with a new TLS handshake. On a plain or reused connection the signals below end
    // the connecting phase.
    QObject::connect(reply, &QNetworkReply::encrypted, &m_guard, [this] {
        if (m_phase == Phase::connecting)
            sending();
    });
    // The body counts as sent when the socket has written all of it (the request's own
    // "sent" signal comes as soon as the body is buffered).
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_guard, [this](qint64 sent, qint64 total) {
        // A late progress signal must not take a request back from receiving to sending, and zero
        // bytes are no progress. Of 1000 bytes, 400 sent restarts the send timeout and 1000 sent
        // starts the receive timeout.
        if (m_phase == Phase::receiving || sent <= 0)
            return;
        if (total > 0 && sent >= total)
            receiving();
        else
            sending();
    });
    // A GET has no body to follow, so the wait for the reply starts here.
    QObject::connect(reply, &QNetworkReply::requestSent, &m_guard, [this, isPost] {
        if (!isPost && m_phase != Phase::receiving)
            receiving();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_guard, [this] { receiving(); });
    // Each piece restarts the timeout, so a long reply may take any time in total if no single
    // pause exceeds receiveTimeout.
    QObject::connect(reply, &QNetworkReply::readyRead, &m_guard, [this] { receiving(); });
    // Only noted, not ignored, so the connection still fails; kindOf uses the flag to name the
    // cause.
    QObject::connect(reply, &QNetworkReply::sslErrors, &m_guard,
                     [this](const QList<QSslError> &) { m_sslErrors = true; });
}

// A request in flight: listed in `inFlight` until it ends, its reply deleted after.
class InFlight {
public:
    InFlight(std::set<QNetworkReply *> &inFlight, QNetworkReply *reply)
        : m_inFlight(inFlight), m_raw(reply), m_reply(reply)
    {
        m_inFlight.insert(reply);
    }
    // A copy would unlist the reply while the request is still running.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    ~InFlight()
    {
        // The raw pointer serves only as the key here, so the entry goes even if the reply has
        // already been deleted and `m_reply` is null.
        m_inFlight.erase(m_raw);
        if (m_reply)
            m_reply->deleteLater();
    }

private:
    std::set<QNetworkReply *> &m_inFlight;
    QNetworkReply *m_raw;
    QPointer<QNetworkReply> m_reply;
};

QString withoutQuery(const QString &text, const QUrl &url)
{
    // Qt's error texts name the whole address; the query may carry keys.
    QString out = text;
    // The address may stand in the text in readable or in percent-encoded form, so both are
    // replaced.
    out.replace(url.toString(), url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    out.replace(url.toString(QUrl::FullyEncoded),
                url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    return out;
}

HttpTransportError::Kind kindOf(QNetworkReply::NetworkError error, bool replyStarted, bool sslErrors)
{
    using Kind = HttpTransportError::Kind;
    // Certificate errors take precedence over the error code, which may name a more general
    // failure.
    if (sslErrors)
        return Kind::badCertificate;
    switch (error) {
    // Timeouts also abort the reply, but readReply reports those before it gets here.
    case QNetworkReply::OperationCanceledError:
        return Kind::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::badCertificate;
    case QNetworkReply::RemoteHostClosedError:
        // Closed before any reply: the connection failed; closed in the middle of a reply: the
        // service broke it off.
        return replyStarted ? Kind::unknown : Kind::connectionError;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return Kind::connectionError;
    default:
        return Kind::unknown;
    }
}

Json decodeBody(const QByteArray &body, const QByteArray &contentType, bool needObject)
{
    Json parsed;
    try {
        parsed = parseJsonText(body);
    } catch (const JsonTextError &error) {
        // The declared type decides the exception: broken text sent as "application/json" is a
        // format error, while a "text/html" page is the wrong kind of reply.
        if (contentType.toLower().contains("json"))
            throw ReplyFormatError(std::string("the reply is not valid JSON: ") + error.what());
        throw ReplyShapeError("the reply is not JSON (" + contentType.toStdString() + ")");
    }
    if (needObject && !parsed.is_object())
        throw ReplyShapeError(std::string("the reply is ") + parsed.type_name() + ", not an object");
    return parsed;
}

// Only logs: the caller of post still gets the whole reply, its "error" member included.
void logErrorMember(const Json &reply)
{
    auto it = reply.find("error");
    if (it == reply.end())
        return;
    const Json &error = *it;
    const auto dump = [](const Json &value) {
        // By default dump() throws on invalid UTF-8; replacing the bad bytes keeps logging from
        // failing the request.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    };
    if (error.is_object()) {
        auto code = error.find("code");
        // This code goes to the debug log instead of the warnings. It must be a number; the string
        // "32404" doesn't match.
        if (code != error.end() && code->is_number() && *code == 32404) {
            log().d(QStringLiteral("ApiClient:post error ignored: ") + dump(error));
            return;
        }
        auto message = error.find("message");
        if (message != error.end() && message->is_string()) {
            log().w(QStringLiteral("ApiClient:post error: ") + QString::fromStdString(message->get<std::string>()));
            return;
        }
    }
    log().w(QStringLiteral("ApiClient:post error: ") + dump(error));
}

// The decoded body of a finished reply (an object for a POST); a timeout, a status outside
// 200..299, a transport failure or a body that is not the JSON needed is thrown.
Json readReply(QNetworkReply &reply, const PhaseWatch &watch, const QUrl &url, bool isPost)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero means that no HTTP status arrived.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // Comes first because a timed-out reply also looks cancelled, and may already carry a status
    // such as 200.
    if (const std::optional<HttpTransportError::Kind> timedOut = watch.timedOut())
        throw HttpTransportError(*timedOut, QString());
    const QByteArray replyBody = reply.isOpen() ? reply.readAll() : QByteArray();
    // Checked before the reply's own error, since Qt reports a 404 as an error too and the status
    // and body would be lost.
    if (status != 0 && (status < 200 || status > 299))
        throw HttpTransportError(HttpTransportError::Kind::badResponse, QStringLiteral("status %1").arg(status), status,
                                 replyBody);
    // A good status isn't enough: a reply broken off halfway has 200 and an error.
    if (reply.error() != QNetworkReply::NoError || status == 0) {
        const auto kind = kindOf(reply.error(), status != 0, watch.sawSslErrors());
        throw HttpTransportError(kind, withoutQuery(reply.errorString(), url));
    }
    return decodeBody(replyBody, reply.header(QNetworkRequest::ContentTypeHeader).toByteArray(), isPost);
}

} // namespace

QCoro::Task<Json> ApiClient::run(std::shared_ptr<Shared> d, QByteArray verb, QString url, std::optional<Json> body)
{
    const bool isPost = verb == "POST";
    log().d(isPost ? QStringLiteral("ApiClient:post") : QStringLiteral("ApiClient:get"));
    // After three failures in a row the wait is 1 to 3 seconds; after a success there is none.
    if (d->errorCount > 0)
        co_await d->timers->delay(std::chrono::seconds(d->randomSeconds(d->errorCount)));

    try {
        // Checked after the delay, during which the client may have been destroyed.
        if (d->closed)
            throw HttpTransportError(HttpTransportError::Kind::cancelled, QStringLiteral("the client was closed"));

        const QUrl qurl(url);
        QNetworkRequest request(qurl);
        for (const auto &[name, value] : d->headers)
            request.setRawHeader(name, value);

        QObject guard; // ties every connection and timer below to this request
        QNetworkReply *raw = isPost
            ? d->nam->post(request,
                           QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace)))
            : d->nam->get(request);
        const InFlight inFlight(d->inFlight, raw);
        PhaseWatch watch(*d->timers, d->config, guard);
        // Nothing returns to the event loop between sending and this call, so the watch is
        // connected before the network signals arrive.
        watch.follow(raw, isPost);
        co_await ReplyFinished{raw, &guard};
        watch.stop();

        Json decoded = readReply(*raw, watch, qurl, isPost);
        // Any decoded reply counts as success, even one with an "error" member.
        d->errorCount = 0;
        if (isPost)
            logErrorMember(decoded);
        co_return decoded;
    } catch (...) {
        // Bad statuses, unreadable bodies and cancellations count as well. The cap limits the next
        // delay to maxErrorCount seconds.
        d->errorCount = std::min(d->errorCount + 1, maxErrorCount);
        throw;
    }
}

} // namespace merrow
