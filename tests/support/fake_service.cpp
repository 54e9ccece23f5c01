/*
 * Runs an HTTPS server on a loopback port and answers from tables of scripted replies. Each
 * accepted socket gets a byte buffer; readFrom() cuts complete requests out of it, records them,
 * asks replyFor() for the answer and hands that to send(). RPC paths are dispatched by the
 * "method" in the JSON body, with queued one-time replies first, and other paths by verb and path.
 * The work is driven by socket signals and timers, so requests are answered only while the event
 * loop runs.
 */
#include "fake_service.h"

#include "test_tls.h"
#include "wait.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace merrow::test {

// The first match wins. An absent header and an empty one both give an empty value; headerCount()
// tells them apart and also shows duplicates.
QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

int FakeRequest::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &[key, value] : headers)
        count += key.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Stores only the result. send() adds the envelope later, because its id has to come from the
// request being answered.
FakeReply FakeReply::result(FakeJson result)
{
    FakeReply reply;
    reply.rpcResult = std::move(result);
    return reply;
}

FakeReply FakeReply::error(FakeJson code, const QString &message)
{
    FakeReply reply;
    reply.rpcError = FakeJson{{"code", std::move(code)}, {"message", message.toStdString()}};
    return reply;
}

// The body goes out exactly as given, without the JSON-RPC envelope.
FakeReply FakeReply::json(FakeJson body, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

FakeReply FakeReply::raw(QByteArray body, QByteArray contentType, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

FakeReply FakeReply::httpStatus(int status)
{
    return json(FakeJson{{"status", status}}, status);
}

FakeReply FakeReply::neverAnswer()
{
    FakeReply reply;
    reply.mode = Mode::never;
    return reply;
}

// The long string puts the cut well inside the body: the JSON is 422 bytes, so send() announces
// 422 and writes 211, ending among the x's.
FakeReply FakeReply::cutMidBody()
{
    FakeReply reply = json(FakeJson{{"id", "1"}, {"result", std::string(400, 'x')}});
    reply.mode = Mode::cutMidBody;
    return reply;
}

// Works on a copy, so a reply that is reused elsewhere keeps its own delay.
FakeReply FakeReply::after(std::chrono::milliseconds by) const
{
    FakeReply reply = *this;
    reply.delay = by;
    return reply;
}

const QStringList &FakeService::rpcPaths()
{
    static const QStringList paths = {
        "/jyx", "/vesk/rpc", "/qel-api-v3", "/json-rpc/external", "/qel-analytics/api_v2", "/jyx-pi/api/start"};
    return paths;
}

const QStringList &FakeService::restPaths()
{
    static const QStringList paths = {"/calls/list", "/mini-crm/api/login", "/mini-crm/api/contacts"};
    return paths;
}

// Held by shared_ptr, so a delayed reply can still reach it after the socket's entry has been
// erased.
struct FakeService::Connection {
    QByteArray buffer;
    bool busy = false; // a reply is pending: later requests on this connection wait
};

FakeService::FakeService(QObject *parent) : QObject(parent), m_server(new QSslServer(this))
{
    m_server->setSslConfiguration(testTls().serverConfiguration());
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeService::accept);
    // Port 0 lets the system pick a free port, so several instances can run side by side.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("FakeService: cannot listen: " + m_server->errorString().toStdString());
    // Remembered because a closed server reports port 0, while stopAnswering() has to reopen the
    // same port and baseUrl() has to stay the same meanwhile.
    m_port = m_server->serverPort();
}

FakeService::~FakeService() = default;

quint16 FakeService::port() const
{
    return m_port;
}

void FakeService::stopAnswering(std::chrono::milliseconds duration)
{
    // Closed before the sockets are dropped, so a client that reconnects at once is refused.
    m_server->close();
    // The sockets are copied first because a disconnect can erase entries of m_sockets during the
    // loop. QPointer turns null if a socket is deleted in the meantime.
    std::vector<QPointer<QSslSocket>> open;
    for (const auto &entry : m_sockets)
        open.emplace_back(entry.first);
    for (const QPointer<QSslSocket> &socket : open) {
        if (socket)
            socket->disconnectFromHost();
    }
    QTimer::singleShot(duration, this, [this] {
        // After overlapping calls the first timer to fire reopens the port, and the later ones
        // find the server listening and do nothing.
        if (!m_server->isListening() && !m_server->listen(QHostAddress::LocalHost, m_port))
            qWarning("FakeService: cannot listen on port %d again: %s", int(m_port),
                     qPrintable(m_server->errorString()));
    });
}

bool FakeService::isAnswering() const
{
    return m_server->isListening();
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

FakeService &FakeService::onRpc(const QString &method, FakeReply reply, const QString &path)
{
    // The explicit Handler selects the other overload; the lambda holds its own copy of the reply
    // and returns it for each request.
    return onRpc(method, Handler([reply](const FakeRequest &) { return reply; }), path);
}

FakeService &FakeService::onRpc(const QString &method, Handler handler, const QString &path)
{
    // Scripting the same method and path again replaces the earlier handler. An entry with an
    // empty path serves as the fallback for all RPC paths.
    m_rpc[{method, path}] = std::move(handler);
    return *this;
}

FakeService &FakeService::queueRpc(const QString &method, FakeReply reply)
{
    // Keyed by method alone, so the queued reply is used on whichever RPC path the method is
    // called next.
    m_rpcQueue[method].push_back(std::move(reply));
    return *this;
}

FakeService &FakeService::onRest(const QByteArray &verb, const QString &path, FakeReply reply)
{
    return onRest(verb, path, Handler([reply](const FakeRequest &) { return reply; }));
}

FakeService &FakeService::onRest(const QByteArray &verb, const QString &path, Handler handler)
{
    m_rest[{verb.toUpper(), path}] = std::move(handler);
    return *this;
}

std::vector<FakeRequest> FakeService::requestsFor(const QString &rpcMethod) const
{
    std::vector<FakeRequest> out;
    for (const FakeRequest &request : m_requests) {
        if (request.rpcMethod == rpcMethod)
            out.push_back(request);
    }
    return out;
}

bool FakeService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout)
{
    // Compares with the total in m_requests, so to wait for one more request, pass the current
    // number plus one.
    return waitUntil([&] { return m_requests.size() >= count; }, timeout);
}

void FakeService::accept()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        ++m_connections;
        m_sockets.emplace(socket, std::make_shared<Connection>());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The entry goes first, so a late readFrom() for this socket finds nothing and returns.
        // Deletion is deferred because the socket is still emitting its signal.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_sockets.erase(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected; without this call such a request
        // could wait for a signal that has already passed.
        readFrom(socket);
    }
}

static int contentLength(const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    // A missing or unreadable length counts as 0, which means a request without a body.
    for (const auto &[key, value] : headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            return value.trimmed().toInt();
    }
    return 0;
}

void FakeService::readFrom(QSslSocket *socket)
{
    auto it = m_sockets.find(socket);
    if (it == m_sockets.end())
        return;
    // This copy keeps the buffer alive if the socket is dropped while a request is being handled.
    std::shared_ptr<Connection> connection = it->second;
    connection->buffer += socket->readAll();
    // One read can hold several requests, so the loop goes on until the buffer has no complete one
    // left or a reply is pending.
    while (!connection->busy) {
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        FakeRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.verb = first.value(0);
        const QByteArray target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        const int length = contentLength(request.headers);
        // The 4 is the blank line that ends the headers. With end at 120 and a length of 15, 139
        // bytes are needed. Nothing has been removed yet, so the next read parses the same headers
        // again.
        if (connection->buffer.size() < end + 4 + length)
            return; // the body is still coming
        request.body = connection->buffer.mid(end + 4, length);
        connection->buffer.remove(0, end + 4 + length);

        const qsizetype question = target.indexOf('?');
        // The path is decoded for matching, while rawQuery keeps the exact bytes sent, so a test
        // can check the encoding itself.
        request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
        request.query = QUrlQuery(QString::fromLatin1(request.rawQuery));
        // With exceptions turned off, a body that is not JSON gives a discarded value, replaced by
        // null below. Empty bodies end the same way.
        request.json = FakeJson::parse(request.body.begin(), request.body.end(), nullptr, false);
        if (request.json.is_discarded())
            request.json = nullptr;
        if (request.json.is_object() && request.json.contains("method") && request.json["method"].is_string())
            request.rpcMethod = QString::fromStdString(request.json["method"].get<std::string>());

        // Recorded and signalled before the reply is chosen, so requests that never get an answer
        // are counted too.
        m_requests.push_back(request);
        Q_EMIT requestReceived();
        const FakeReply reply = replyFor(request);
        if (reply.mode == FakeReply::Mode::never) {
            // Nothing resets busy on this path, so later requests on this connection stay in the
            // buffer. Other connections are still served.
            connection->busy = true;
            return;
        }
        if (reply.delay.count() > 0) {
            connection->busy = true;
            // The socket is the timer's context, so the reply is dropped if the socket is deleted
            // first. busy is cleared before readFrom(), which then takes up the requests that
            // arrived during the delay.
            QTimer::singleShot(reply.delay, socket, [this, socket, request, reply, connection] {
                connection->busy = false;
                send(socket, request, reply);
                readFrom(socket);
            });
            return;
        }
        send(socket, request, reply);
    }
}

FakeReply FakeService::replyFor(const FakeRequest &request)
{
    if (rpcPaths().contains(request.path)) {
        if (request.rpcMethod.isEmpty())
            return FakeReply::json(FakeJson{{"error", {{"code", -32600}, {"message", "Invalid Request"}}}});
        auto queued = m_rpcQueue.find(request.rpcMethod);
        // Taken out of the queue as it is used; once the queue is empty, the scripted handler
        // answers again.
        if (queued != m_rpcQueue.end() && !queued->second.empty()) {
            FakeReply reply = std::move(queued->second.front());
            queued->second.pop_front();
            return reply;
        }
        // A handler for this exact path is preferred over the one registered without a path.
        auto handler = m_rpc.find({request.rpcMethod, request.path});
        if (handler == m_rpc.end())
            handler = m_rpc.find({request.rpcMethod, QString()});
        if (handler != m_rpc.end())
            return handler->second(request);
        return FakeReply::error(-32601, QStringLiteral("Method not found"));
    }
    auto handler = m_rest.find({request.verb.toUpper(), request.path});
    if (handler != m_rest.end())
        return handler->second(request);
    return FakeReply::raw("Not Found", "text/plain", 404);
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // Clients decide by the number, so a placeholder is enough for statuses not listed here.
        return "Status";
    }
}

void FakeService::send(QSslSocket *socket, const FakeRequest &request, const FakeReply &reply)
{
    QByteArray body = reply.body;
    if (reply.rpcResult || reply.rpcError) {
        FakeJson envelope = FakeJson::object();
        // The id is echoed with its own JSON type, so a number stays a number; a request without
        // one gets "1". "jsonrpc" is echoed only when the request had it.
        envelope["id"] = request.json.is_object() && request.json.contains("id") ? request.json["id"] : FakeJson("1");
        if (request.json.is_object() && request.json.contains("jsonrpc"))
            envelope["jsonrpc"] = request.json["jsonrpc"];
        if (reply.rpcResult)
            envelope["result"] = *reply.rpcResult;
        else
            envelope["error"] = *reply.rpcError;
        body = QByteArray::fromStdString(envelope.dump());
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // Computed after the envelope has replaced the body, and always the full length, even for the
    // reply that is cut in half below.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    if (reply.mode == FakeReply::Mode::cutMidBody) {
        socket->write(head + body.left(body.size() / 2));
        socket->disconnectFromHost(); // sends what is written, then closes
        return;
    }
    socket->write(head + body);
}

} // namespace merrow::test
