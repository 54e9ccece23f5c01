#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSslServer;
class QSslSocket;

namespace merrow::test {

using FakeJson = nlohmann::ordered_json;

// One request as the fake service received it.
struct FakeRequest {
    QByteArray verb;                                        // "POST", "GET", ...
    QString path;                                           // without the query
    QByteArray rawQuery;                                    // as sent, still percent-encoded
    QUrlQuery query;                                        // decoded
    std::vector<std::pair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;
    FakeJson json;     // the parsed body; null when it is not JSON
    QString rpcMethod; // "method" of a JSON-RPC body, else empty

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    int headerCount(const QByteArray &name) const;
    QString queryValue(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    // The "params" object of a JSON-RPC body; an empty object when there is none.
    FakeJson params() const
    {
        if (json.is_object() && json.contains("params") && json["params"].is_object())
            return json["params"];
        return FakeJson::object();
    }
};

// What the fake service answers to one request.
struct FakeReply {
    enum class Mode {
        answer,     // status, headers and body
        never,      // keep the connection open and never answer
        cutMidBody, // send the headers and half of the body, then close the connection
    };

    Mode mode = Mode::answer;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // When set, the body is a JSON-RPC envelope with the request's "id" (and "jsonrpc" when the
    // request had it) and this "result" or "error".
    std::optional<FakeJson> rpcResult;
    std::optional<FakeJson> rpcError;
    std::chrono::milliseconds delay{0};

    // {"id": <request id>, "result": result}
    static FakeReply result(FakeJson result);
    // {"id": <request id>, "error": {"code": code, "message": message}}; `code` may be a number or a text.
    static FakeReply error(FakeJson code, const QString &message);
    // The JSON body as given (no envelope).
    static FakeReply json(FakeJson body, int status = 200);
    // Any bytes with any content type.
    static FakeReply raw(QByteArray body, QByteArray contentType = "text/html; charset=utf-8", int status = 200);
    // An HTTP status with a small JSON body.
    static FakeReply httpStatus(int status);
    static FakeReply neverAnswer();
    static FakeReply cutMidBody();
    // The same reply sent after `delay`.
    FakeReply after(std::chrono::milliseconds delay) const;
};

// An in-process HTTPS server on 127.0.0.1 standing in for the API server: the JSON-RPC paths
// answer scripted methods, the REST paths scripted verbs, and every request is recorded.
// Its certificate comes from the test CA (test_tls.h): clients trust it through trustTestCa().
// Unscripted JSON-RPC methods get a "Method not found" error; unscripted paths a 404.
// Needs no test framework, so a stand-alone program can run it too.
class FakeService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;

    static const QStringList &rpcPaths();
    static const QStringList &restPaths();

    // Listens on 127.0.0.1 on a free port; throws when it cannot.
    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    quint16 port() const;
    // "https://127.0.0.1:<port>": the value for the stage's apiBaseUrl.
    QString baseUrl() const;

    // Scripting. A JSON-RPC method answers on every JSON-RPC path unless `path` is given; a later
    // script of the same method and path replaces the earlier one.
    FakeService &onRpc(const QString &method, FakeReply reply, const QString &path = {});
    FakeService &onRpc(const QString &method, Handler handler, const QString &path = {});
    // Replies used once each, in order, before the standing script of the method.
    FakeService &queueRpc(const QString &method, FakeReply reply);
    FakeService &onRest(const QByteArray &verb, const QString &path, FakeReply reply);
    FakeService &onRest(const QByteArray &verb, const QString &path, Handler handler);

    // Recorded requests, oldest first.
    const std::vector<FakeRequest> &requests() const { return m_requests; }
    std::vector<FakeRequest> requestsFor(const QString &rpcMethod) const;
    void clearRequests() { m_requests.clear(); }
    // Processes events until `count` requests are recorded or `timeout` has passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // TLS connections accepted so far.
    int connectionCount() const { return m_connections; }

    // Stops listening and closes the open connections (after what they were sent) for `duration`,
    // as a server out of reach; then listens on the same port again.
    void stopAnswering(std::chrono::milliseconds duration);
    bool isAnswering() const;

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    void accept();
    void readFrom(QSslSocket *socket);
    FakeReply replyFor(const FakeRequest &request);
    void send(QSslSocket *socket, const FakeRequest &request, const FakeReply &reply);

    QSslServer *m_server = nullptr;
    quint16 m_port = 0;
    std::map<std::pair<QString, QString>, Handler> m_rpc; // (method, path or "")
    std::map<QString, std::deque<FakeReply>> m_rpcQueue;
    std::map<std::pair<QByteArray, QString>, Handler> m_rest; // (verb, path)
    std::vector<FakeRequest> m_requests;
    std::map<QSslSocket *, std::shared_ptr<Connection>> m_sockets;
    int m_connections = 0;
};

} // namespace merrow::test
