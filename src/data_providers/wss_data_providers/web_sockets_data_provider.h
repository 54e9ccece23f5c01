#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

class QWebSocket;

namespace merrow {

// "wss://" + host (+ ":" + port when port > 0 and not 443, the default) + "/ws/" + channelId.
QUrl channelAddress(const QString &host, int port, const QString &channelId);

// Delay before a reconnect attempt after `failures` losses in a row: the first attempt at once, then
// 1 s doubling up to 30 s, each multiplied by `jitter` (expected in [0.8, 1.2]) and kept within 30 s.
Millis reconnectDelay(int failures, double jitter);

// One receive-only WebSocket channel to the service: opens the connection, keeps it alive with a
// ping every `pingInterval` (a ping still unanswered at the next one counts as a lost connection),
// hands every received text to onData() one at a time, and reconnects after a loss: at once after
// the first, then with the back-off of reconnectDelay(). The back-off starts again once a connection
// has answered a keep-alive ping. Nothing reconnects after dispose().
class WebSocketsDataProvider {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    WebSocketsDataProvider(const WebSocketsDataProvider &) = delete;
    WebSocketsDataProvider &operator=(const WebSocketsDataProvider &) = delete;
    virtual ~WebSocketsDataProvider();

    // The headers of the opening handshake. QWebSocket itself sends Host, Upgrade and Connection.
    static Headers handshakeHeaders();

    const QUrl &uri() const { return m_uri; }
    Millis pingInterval() const { return m_pingInterval; }

    // Opens the connection unless it is open or opening; clears `disposed`.
    void connect();
    // Closes the connection and marks the channel disposed: no reconnection until the next connect().
    // Completes when the close has completed (bounded).
    QCoro::Task<> dispose();

    bool isConnecting() const;
    // Set by connect() (before the handshake finishes), cleared when the connection is lost or closed.
    bool isConnected() const { return m_connected; }
    bool isDisposed() const { return m_disposed; }
    // A reconnect attempt is waiting for its back-off delay.
    bool isReconnectPending() const { return m_reconnectTimer.isActive(); }
    // Losses since the last connection that answered a keep-alive ping.
    int failuresInARow() const { return m_failures; }

    // Jitter factor of each back-off delay; tests pin it.
    void setJitterSource(std::function<double()> jitter) { m_jitter = std::move(jitter); }

protected:
    WebSocketsDataProvider(QString className, QUrl uri, TimeSource time, Millis pingInterval = Millis(2000));

    // One received text message; never throws.
    virtual void onData(const QString &message) = 0;
    // The class name used in log labels ("NotificationWSSDataProvider").
    const QString &className() const { return m_className; }

private:
    struct SocketDeleter {
        void operator()(QWebSocket *socket) const;
    };
    using SocketPtr = std::unique_ptr<QWebSocket, SocketDeleter>;

    QString label(const char *operation) const;
    void onOpen(QWebSocket *socket);
    void onPong(QWebSocket *socket);
    void onText(QWebSocket *socket, const QString &message);
    void onBinary(QWebSocket *socket);
    void onPingTick();
    // The connection `socket` was lost (error, end of stream, unanswered ping): one loss, one reconnect.
    void onLost(QWebSocket *socket);
    void scheduleReconnect();
    SocketPtr releaseChannel();
    static QCoro::Task<> closeSocket(SocketPtr socket, Timers *timers, QString label);

    QString m_className;
    QUrl m_uri;
    Millis m_pingInterval;
    TimeSource m_time;
    std::unique_ptr<QObject> m_context; // receiver of the socket's signals
    SocketPtr m_channel;
    bool m_connected = false;
    bool m_disposed = false;
    bool m_open = false; // handshake finished on the current connection
    bool m_awaitingPong = false;
    int m_failures = 0;
    Timer m_pingTimer;
    Timer m_reconnectTimer;
    std::function<double()> m_jitter;
    std::deque<QString> m_inbox;
    bool m_draining = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Disposes `channel` in the background and deletes it once the close has completed.
QCoro::Task<> disposeAndDelete(std::unique_ptr<WebSocketsDataProvider> channel);

} // namespace merrow
