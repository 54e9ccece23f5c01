#include "support/fake_wss_server.h"

#include "support/test_tls.h"

#include <QSslServer>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace merrow::test {

int FakeWssServer::Handshake::count(const QByteArray &name) const
{
    int n = 0;
    for (const auto &[key, value] : headers)
        n += key.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

QByteArray FakeWssServer::Handshake::value(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeWssServer::FakeWssServer(QObject *parent)
    : QObject(parent),
      m_ws(std::make_unique<QWebSocketServer>(QStringLiteral("FakeWssServer"), QWebSocketServer::NonSecureMode))
{
    // TLS is done by m_tls; the WebSocket server takes over each connection once it is encrypted.
    connect(m_ws.get(), &QWebSocketServer::newConnection, this, &FakeWssServer::onWebSocket);
}

FakeWssServer::~FakeWssServer()
{
    stop();
}

bool FakeWssServer::start(quint16 port)
{
    stop();
    m_tls = std::make_unique<QSslServer>();
    m_tls->setSslConfiguration(testTls().serverConfiguration());
    connect(m_tls.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_tls && m_tls->hasPendingConnections()) {
            if (auto *socket = qobject_cast<QSslSocket *>(m_tls->nextPendingConnection()))
                onEncrypted(socket);
        }
    });
    if (!m_tls->listen(QHostAddress::LocalHost, port)) {
        m_tls.reset();
        return false;
    }
    m_port = m_tls->serverPort();
    return true;
}

void FakeWssServer::stop()
{
    auto connections = std::move(m_connections); // aborting emits disconnected, which edits the list
    m_connections.clear();
    for (auto &connection : connections) {
        if (connection->socket) {
            connection->socket->abort();
            connection->socket->deleteLater();
        }
    }
    for (auto &transport : m_handedOver) {
        if (transport)
            transport->abort();
    }
    m_handedOver.clear();
    if (m_tls) {
        m_tls->close();
        m_tls.release()->deleteLater(); // pending sockets are its children
    }
}

bool FakeWssServer::restart()
{
    return start(m_port);
}

bool FakeWssServer::isListening() const
{
    return m_tls && m_tls->isListening();
}

void FakeWssServer::onEncrypted(QSslSocket *socket)
{
    m_handedOver.emplace_back(socket);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onHandshakeBytes(socket); });
    if (socket->bytesAvailable() > 0)
        onHandshakeBytes(socket);
}

void FakeWssServer::onHandshakeBytes(QSslSocket *socket)
{
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return; // the rest of the request is still coming
    disconnect(socket, &QSslSocket::readyRead, this, nullptr);
    Handshake handshake;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    handshake.path = QString::fromUtf8(requestLine.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            handshake.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_handshakes.push_back(handshake);
    m_ws->handleConnection(socket);
}

void FakeWssServer::onWebSocket()
{
    while (m_ws->hasPendingConnections()) {
        QWebSocket *socket = m_ws->nextPendingConnection();
        auto connection = std::make_unique<Connection>();
        connection->path = socket->requestUrl().path();
        connection->socket = socket;
        for (auto &transport : m_handedOver) {
            if (transport && transport->peerPort() == socket->peerPort())
                connection->transport = transport;
        }
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            std::erase_if(m_connections, [socket](const auto &c) { return c->socket == socket; });
            socket->deleteLater();
        });
        if (!m_answerPings)
            silence(*connection);
        m_connections.push_back(std::move(connection));
        Q_EMIT connectionOpened(socket->requestUrl().path());
    }
}

void FakeWssServer::silence(Connection &connection)
{
    // The WebSocket layer reads the transport on readyRead; without it nothing is read or answered.
    if (connection.transport)
        disconnect(connection.transport, &QSslSocket::readyRead, nullptr, nullptr);
}

std::vector<QPointer<QWebSocket>> FakeWssServer::matching(const QString &path) const
{
    std::vector<QPointer<QWebSocket>> result;
    for (const auto &connection : m_connections) {
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState
            && (path.isEmpty() || connection->path == path))
            result.push_back(connection->socket);
    }
    return result;
}

int FakeWssServer::handshakeCount(const QString &path) const
{
    return static_cast<int>(
        std::count_if(m_handshakes.begin(), m_handshakes.end(), [&](const Handshake &h) { return h.path == path; }));
}

int FakeWssServer::openConnections(const QString &path) const
{
    return static_cast<int>(matching(path).size());
}

int FakeWssServer::forEachOpen(const QString &path, const std::function<void(QWebSocket &)> &action)
{
    int done = 0;
    for (const auto &socket : matching(path)) {
        if (socket) {
            action(*socket);
            ++done;
        }
    }
    return done;
}

int FakeWssServer::pushText(const QString &path, const QString &text)
{
    return forEachOpen(path, [&](QWebSocket &socket) { socket.sendTextMessage(text); });
}

int FakeWssServer::pushEvent(const QString &path, const QString &eventId, const Json &text)
{
    const Json message = {{"eventid", toStd(eventId)}, {"text", text}};
    return pushText(path, QString::fromStdString(message.dump()));
}

int FakeWssServer::pushBinary(const QString &path, const QByteArray &data)
{
    return forEachOpen(path, [&](QWebSocket &socket) { socket.sendBinaryMessage(data); });
}

void FakeWssServer::closeConnections(const QString &path)
{
    forEachOpen(path, [](QWebSocket &socket) { socket.close(QWebSocketProtocol::CloseCodeGoingAway); });
}

void FakeWssServer::dropConnections(const QString &path)
{
    forEachOpen(path, [](QWebSocket &socket) { socket.abort(); });
}

void FakeWssServer::setAnswerPings(bool answer)
{
    m_answerPings = answer;
    if (!answer) {
        for (auto &connection : m_connections)
            silence(*connection);
    }
}

} // namespace merrow::test
