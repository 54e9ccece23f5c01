/*
 * Keeps one live WebSocket for SIP messages and replaces it after a loss. open() leads to
 * startAttempt(), which ties a new socket's signals to handleConnected(), handleFrame() and
 * handleLost(); a loss goes on to scheduleReconnect(), whose timer calls startAttempt() again.
 * m_closed breaks that loop, and m_lossHandled limits each attempt to one reported loss. close()
 * moves the live socket to m_closing, where it can finish sending until finishClosing() disposes
 * of it and runs onClosed.
 */
#include "sip/sip_transport.h"

#include "sip/sip_auth.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QWebSocket>

namespace merrow::sip {

// The Via host is drawn once here, so every value from newVia() on this transport names the same
// host.
SipTransport::SipTransport(SipTransportSettings settings, TimeSource time, const SipLog *log, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_time(time), m_log(log),
      m_viaHost(sipRandomToken(12) + ".invalid")
{}

SipTransport::~SipTransport()
{
    m_closed = true;
    // Signals are cut before abort(), so that the abort cannot call back into an object being
    // destroyed; no callback runs from here.
    for (auto *socket : {m_socket.get(), m_closing.get()}) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

bool SipTransport::isConnected() const
{
    return m_state.state == SipTransportStateKind::connected;
}

void SipTransport::open()
{
    m_log->d(QStringLiteral("SipTransport:open ") + m_settings.url.toString());
    // Must be cleared before startAttempt(), which returns at once while it is set.
    m_closed = false;
    m_failures = 0;
    startAttempt();
}

void SipTransport::close()
{
    m_log->d(QStringLiteral("SipTransport:close"));
    const bool wasClosed = m_closed;
    m_closed = true;
    m_reconnectTimer.cancel();
    m_connectTimer.cancel();
    m_keepAliveTimer.cancel();
    m_pongTimer.cancel();
    QWebSocket *closing = nullptr;
    if (m_socket) {
        // From here on nothing this socket receives reaches onMessage, and its closing is not
        // taken for a loss.
        m_socket->disconnect(this);
        // One socket can drain at a time. If an earlier close is still in progress, this socket is
        // aborted and the earlier one's end runs onClosed.
        if (m_closing) {
            m_socket->abort();
            m_socket.release()->deleteLater();
        } else {
            // Kept until it has closed: deleting it now would throw away what it has not sent yet.
            m_closing = std::move(m_socket);
            closing = m_closing.get();
        }
    }
    // Also reported when a loss had already made the state disconnected, because the reason
    // changes and the reconnect is called off. A repeated close() stays silent.
    if (!wasClosed || m_state.state != SipTransportStateKind::disconnected)
        setState({SipTransportStateKind::disconnected, kSipCloseByLocal, 1000});
    // With no socket to wait for, onClosed runs inside this call, unless an earlier socket is
    // still draining and will run it from finishClosing().
    if (!closing) {
        if (!m_closing && onClosed)
            onClosed();
        return;
    }
    connect(closing, &QWebSocket::disconnected, this,
            [this] { m_log->guarded("SipTransport:closed", [&] { finishClosing(); }); });
    m_closeTimer = m_time.timers->singleShot(m_settings.closeTimeout, this, [this] {
        m_log->w(QStringLiteral("SipTransport:close did not finish in time"));
        m_log->guarded("SipTransport:closeTimeout", [&] { finishClosing(); });
    });
    closing->close();
    // A socket that never got connected closes without a signal.
    if (m_closing.get() == closing && closing->state() == QAbstractSocket::UnconnectedState)
        finishClosing();
}

void SipTransport::finishClosing()
{
    // Reached from the disconnected signal, the timeout or close() itself; whichever comes first
    // empties m_closing, and a later call returns without a second onClosed.
    m_closeTimer.cancel();
    if (!m_closing)
        return;
    QWebSocket *socket = m_closing.release();
    socket->disconnect(this);
    socket->abort();
    // Deleted later, not now, because this may be running inside a signal of this same socket.
    socket->deleteLater();
    m_log->d(QStringLiteral("SipTransport:closed"));
    if (onClosed)
        onClosed();
}

void SipTransport::startAttempt()
{
    if (m_closed)
        return;
    m_keepAliveTimer.cancel();
    m_pongTimer.cancel();
    // The old socket's signals are cut first, so replacing it is not reported as a loss.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    ++m_attempts;
    m_lossHandled = false;
    m_socket = std::make_unique<QWebSocket>();
    // Big frames are read and then dropped by the size check; this bounds what one frame can cost.
    m_socket->setMaxAllowedIncomingMessageSize(2 * 1024 * 1024);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!m_settings.caCertificates.isEmpty())
        tls.addCaCertificates(m_settings.caCertificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);

    // The handlers below hold this raw pointer because handleLost() empties m_socket while they
    // may still be running.
    QWebSocket *socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this,
            [this] { m_log->guarded("SipTransport:connected", [&] { handleConnected(); }); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_log->guarded("SipTransport:disconnected", [&] {
            // The peer's close reason comes first; the socket's own error text stands in when the
            // peer gave none.
            handleLost(socket->closeReason().isEmpty() ? socket->errorString() : socket->closeReason(),
                       int(socket->closeCode()));
        });
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                m_log->guarded("SipTransport:error", [&] { handleLost(socket->errorString(), 0); });
            });
    // Only logs. As ignoreSslErrors() is not called, a certificate error ends the handshake and
    // arrives as a loss.
    connect(socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const auto &e : errors)
            m_log->e(QStringLiteral("SipTransport:sslErrors ") + e.errorString());
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        m_log->guarded("SipTransport:textMessage", [&] { handleFrame(text.toUtf8()); });
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        m_log->guarded("SipTransport:binaryMessage", [&] { handleFrame(data); });
    });
    connect(socket, &QWebSocket::pong, this, [this](quint64 elapsedMs, const QByteArray &) {
        if (m_log->enabled(SipLogLevel::debug))
            m_log->d(QStringLiteral("SipTransport:pong after %1 ms").arg(elapsedMs));
        m_pongTimer.cancel();
    });

    // Reported, and the timeout armed, before the socket is opened, so that listeners see
    // connecting ahead of any result of this attempt.
    setState({SipTransportStateKind::connecting, {}, 0});
    m_connectTimer = m_time.timers->singleShot(m_settings.connectTimeout, this, [this] {
        m_log->guarded("SipTransport:connectTimeout", [&] { handleLost(QStringLiteral("connection timed out"), 0); });
    });
    QNetworkRequest request(m_settings.url);
    request.setRawHeader("Sec-WebSocket-Protocol", "sip");
    m_socket->open(request);
}

void SipTransport::handleConnected()
{
    m_connectTimer.cancel();
    // Reset on success alone, so the delay grows over failed attempts in a row but starts again at
    // the minimum once a connection has worked.
    m_failures = 0;
    m_log->d(QStringLiteral("SipTransport:connected"));
    m_keepAliveTimer = m_time.timers->periodic(
        m_settings.keepAliveInterval, this, [this] { m_log->guarded("SipTransport:keepAlive", [&] { sendPing(); }); });
    setState({SipTransportStateKind::connected, {}, 0});
}

void SipTransport::sendPing()
{
    // While a pong is still due no new ping goes out, as that would push the deadline back. With
    // the default 20 s interval and 10 s timeout, a dead connection is noticed within about 30 s.
    if (!m_socket || !isConnected() || m_pongTimer.isActive())
        return;
    m_log->d(QStringLiteral("SipTransport:ping"));
    m_socket->ping();
    m_pongTimer = m_time.timers->singleShot(m_settings.keepAliveTimeout, this, [this] {
        m_log->guarded("SipTransport:pongTimeout",
                       [&] { handleLost(QStringLiteral("no answer to the keep-alive ping"), 0); });
    });
}

void SipTransport::handleLost(const QString &reason, int code)
{
    // An error is followed by disconnected: one loss, one reconnect.
    if (m_lossHandled || m_closed)
        return;
    m_lossHandled = true;
    m_connectTimer.cancel();
    m_keepAliveTimer.cancel();
    m_pongTimer.cancel();
    m_log->w(QStringLiteral("SipTransport:lost ") + reason);
    // m_socket is emptied before the state is reported, so a listener that calls send() from
    // onStateChanged gets false.
    if (m_socket) {
        QWebSocket *socket = m_socket.release();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // Reported before the reconnect is scheduled: a listener may call close() here, and
    // scheduleReconnect() then sees m_closed and does nothing.
    setState(
        {SipTransportStateKind::disconnected, reason.isEmpty() ? QStringLiteral("connection lost") : reason, code});
    scheduleReconnect();
}

void SipTransport::abortConnection()
{
    // Without a socket the transport is already waiting to reconnect, and that wait is left as it
    // is.
    if (m_socket && !m_closed)
        handleLost(QStringLiteral("connection aborted"), 0);
}

void SipTransport::scheduleReconnect()
{
    if (m_closed)
        return;
    // 2 s doubling to 30 s, each delay drawn from its upper half.
    const qint64 minMs = m_settings.minReconnectDelay.count();
    const qint64 maxMs = m_settings.maxReconnectDelay.count();
    qint64 nominal = minMs;
    // With the default limits, m_failures 0 gives 2000 ms, 1 gives 2000 to 4000, 2 gives 4000 to
    // 8000, and from 4 on 32000 is cut to 30000, giving 15000 to 30000. Stopping at maxMs also
    // keeps the doubling from overflowing after many failures.
    for (int i = 0; i < m_failures && nominal < maxMs; ++i)
        nominal *= 2;
    nominal = std::min(nominal, maxMs);
    ++m_failures;
    // bounded() excludes its limit, so the + 1 lets the full nominal delay be drawn.
    const qint64 delay =
        std::max(minMs, nominal / 2 + qint64(QRandomGenerator::global()->bounded(quint32(nominal / 2 + 1))));
    m_log->d(QStringLiteral("SipTransport:reconnect in %1 ms").arg(delay));
    m_reconnectTimer = m_time.timers->singleShot(
        Millis(delay), this, [this] { m_log->guarded("SipTransport:reconnect", [&] { startAttempt(); }); });
}

void SipTransport::setState(SipTransportState state)
{
    // Stored before the callback, so state() and isConnected() already agree with what the
    // listener is told.
    m_state = state;
    if (onStateChanged)
        onStateChanged(m_state);
}

bool SipTransport::send(const SipMessage &message)
{
    // A socket exists from the start of an attempt, so the state has to be checked as well.
    if (!m_socket || !isConnected())
        return false;
    const std::string text = message.serialize();
    if (m_log->enabled(SipLogLevel::debug))
        m_log->d(QStringLiteral("SipTransport:send\n") + SipLog::redact(QString::fromStdString(text)));
    m_socket->sendTextMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
    // True means handed to the socket, not that the server received it.
    return true;
}

void SipTransport::handleFrame(const QByteArray &frame)
{
    // An oversized frame is dropped without an answer, and the connection stays up.
    if (frame.size() > qsizetype(kSipMaxMessageSize)) {
        m_log->w(QStringLiteral("SipTransport:dropped a frame of %1 bytes").arg(frame.size()));
        return;
    }
    if (m_log->enabled(SipLogLevel::debug))
        m_log->d(QStringLiteral("SipTransport:received\n") + SipLog::redact(QString::fromUtf8(frame)));
    SipParseResult parsed = SipMessage::parse(std::string_view(frame.constData(), std::size_t(frame.size())));
    if (parsed.ok()) {
        if (onMessage)
            onMessage(std::move(*parsed.message));
        return;
    }
    m_log->w(QStringLiteral("SipTransport:bad message: ") + QString::fromStdString(parsed.error));
    // A failed parse can still yield a message. Only a request with a status is passed on, since a
    // response cannot be answered; anything else ends with the log line above.
    if (parsed.message && parsed.status != 0 && parsed.message->isRequest() && onBadMessage)
        onBadMessage(std::move(*parsed.message), parsed.status, parsed.error);
}

std::string SipTransport::newVia(std::string *branchOut) const
{
    // The fixed prefix is the SIP marker for branches that are unique per transaction. branchOut
    // receives the branch alone, so the caller need not cut it out of the header value.
    const std::string branch = "z9hG4bK" + sipRandomToken(16);
    if (branchOut)
        *branchOut = branch;
    return "SIP/2.0/WSS " + m_viaHost + ";branch=" + branch + ";rport";
}

} // namespace merrow::sip
