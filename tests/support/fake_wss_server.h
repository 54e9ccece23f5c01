#pragma once

#include "core/json_read.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSslServer;
class QSslSocket;
class QWebSocket;
class QWebSocketServer;

namespace merrow::test {

// A secure WebSocket server on 127.0.0.1 for the notification and messenger channels (paths
// "/ws/<id>"), using the test CA's server certificate. It records every opening handshake with its
// raw header lines (duplicates included), pushes scripted messages, drops connections on demand,
// can stop answering pings, and can stop and start again on the same port.
class FakeWssServer : public QObject {
    Q_OBJECT
public:
    struct Handshake {
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        int count(const QByteArray &name) const;      // occurrences of a header (case-insensitive)
        QByteArray value(const QByteArray &name) const;
    };

    explicit FakeWssServer(QObject *parent = nullptr);
    ~FakeWssServer() override;

    // Listens on 127.0.0.1 (`port` 0: any free port). Returns false when it cannot.
    bool start(quint16 port = 0);
    // Closes every connection and stops listening: new connections are refused.
    void stop();
    // start() on the port of the last start().
    bool restart();
    bool isListening() const;
    quint16 port() const { return m_port; }

    // Every opening handshake so far, in order.
    const std::vector<Handshake> &handshakes() const { return m_handshakes; }
    int handshakeCount(const QString &path) const;
    // Connections now open on `path` (empty: on any path).
    int openConnections(const QString &path = {}) const;

    // Sends to every open connection on `path`; returns how many received it.
    int pushText(const QString &path, const QString &text);
    int pushEvent(const QString &path, const QString &eventId, const Json &text);
    int pushBinary(const QString &path, const QByteArray &data);
    // Closes the connections on `path` (empty: all): cleanly, or by dropping the TCP connection.
    void closeConnections(const QString &path = {});
    void dropConnections(const QString &path = {});
    // When false, open and new connections no longer read anything, so pings go unanswered.
    void setAnswerPings(bool answer);

Q_SIGNALS:
    void connectionOpened(const QString &path);

private:
    struct Connection {
        QString path;
        QPointer<QWebSocket> socket;
        QPointer<QSslSocket> transport;
    };
    void onEncrypted(QSslSocket *socket);
    void onHandshakeBytes(QSslSocket *socket);
    void onWebSocket();
    void silence(Connection &connection);
    std::vector<QPointer<QWebSocket>> matching(const QString &path) const;
    int forEachOpen(const QString &path, const std::function<void(QWebSocket &)> &action);

    std::unique_ptr<QSslServer> m_tls;
    std::unique_ptr<QWebSocketServer> m_ws;
    quint16 m_port = 0;
    bool m_answerPings = true;
    std::vector<Handshake> m_handshakes;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<QPointer<QSslSocket>> m_handedOver; // transports given to the WebSocket server, in order
};

} // namespace merrow::test
