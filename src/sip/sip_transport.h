#pragma once

#include "core/clock.h"
#include "sip/sip_log.h"
#include "sip/sip_message.h"
#include "sip/sip_types.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;

namespace merrow::sip {

struct SipTransportSettings {
    QUrl url;                              // wss://host:port
    QList<QSslCertificate> caCertificates; // trusted in addition to the system's
    Millis connectTimeout{10'000};
    Millis minReconnectDelay{2'000};
    Millis maxReconnectDelay{30'000};
    // A connection can die without a word (a NAT forgets it, a cable is pulled): a ping every
    // interval, and a pong missing after the timeout counts as a lost connection.
    Millis keepAliveInterval{20'000};
    Millis keepAliveTimeout{10'000};
    // How long close() lets the socket send what it still holds and say goodbye.
    Millis closeTimeout{2'000};
};

// SIP over secure WebSocket (subprotocol "sip", one message per frame). Connects, reports its state,
// keeps the connection alive with pings, and reconnects by itself with a jittered back-off until it
// is closed. TLS is always verified.
class SipTransport : public QObject {
    Q_OBJECT
public:
    SipTransport(SipTransportSettings settings, TimeSource time, const SipLog *log, QObject *parent = nullptr);
    ~SipTransport() override;

    void open();
    // Closes for good: reports disconnected with "close by local" at once; no reconnect. The socket
    // still sends what it holds (a last BYE or unREGISTER) and closes; onClosed then runs.
    void close();
    bool isConnected() const;
    // Gives up the current connection as a network failure would (it is reported lost and the
    // transport reconnects as after any loss).
    void abortConnection();
    SipTransportState state() const { return m_state; }

    // Sends one message; false when not connected.
    bool send(const SipMessage &message);

    // The Via sent-by host of this transport: random, under ".invalid".
    const std::string &viaHost() const { return m_viaHost; }
    // A new Via header value with a fresh branch.
    std::string newVia(std::string *branchOut = nullptr) const;

    std::function<void(const SipTransportState &)> onStateChanged;
    std::function<void(SipMessage &&)> onMessage;
    // A message that could not be parsed but deserves an answer (a request with status 400/505).
    std::function<void(SipMessage &&, int status, const std::string &error)> onBadMessage;
    // After close(): the socket is gone (closed, or given up after closeTimeout). May run inside close().
    std::function<void()> onClosed;

    // How many connection attempts were made (tests check that a dead server causes no storm).
    int connectAttempts() const { return m_attempts; }

private:
    void startAttempt();
    void handleConnected();
    void handleLost(const QString &reason, int code);
    void handleFrame(const QByteArray &frame);
    void setState(SipTransportState state);
    void scheduleReconnect();
    void sendPing();
    void finishClosing();

    SipTransportSettings m_settings;
    TimeSource m_time;
    const SipLog *m_log;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<QWebSocket> m_closing; // closed by us, still sending its last bytes
    SipTransportState m_state;
    Timer m_connectTimer;
    Timer m_reconnectTimer;
    Timer m_keepAliveTimer;
    Timer m_pongTimer;
    Timer m_closeTimer;
    bool m_closed = true;
    bool m_lossHandled = false;
    int m_failures = 0;
    int m_attempts = 0;
    std::string m_viaHost;
};

} // namespace merrow::sip
