#include "data_providers/wss_data_providers/web_sockets_data_provider.h"

#include "core/app_logs.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QWebSocket>

#include <algorithm>
#include <coroutine>

namespace merrow {

namespace {

constexpr Millis kMaxReconnectDelay{30'000};
constexpr Millis kCloseLimit{5'000};

double defaultJitter()
{
    return 0.8 + QRandomGenerator::global()->bounded(0.4);
}

// Resumes the awaiting coroutine when `socket` reports disconnected, or after `limit`.
class DisconnectedAwaiter {
public:
    DisconnectedAwaiter(QWebSocket *socket, Timers *timers, Millis limit)
        : m_socket(socket), m_timers(timers), m_limit(limit)
    {}

    bool await_ready() const { return m_socket->state() == QAbstractSocket::UnconnectedState; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = std::make_shared<State>();
        state->handle = handle;
        auto finish = [state] {
            if (state->done)
                return;
            state->done = true;
            QObject::disconnect(state->connection);
            state->timer.cancel();
            state->handle.resume();
        };
        state->connection = QObject::connect(m_socket, &QWebSocket::disconnected, m_socket, finish);
        state->timer = m_timers->singleShot(m_limit, nullptr, finish);
        m_state = state;
    }
    void await_resume() const noexcept {}

private:
    struct State {
        std::coroutine_handle<> handle;
        QMetaObject::Connection connection;
        Timer timer;
        bool done = false;
    };
    QWebSocket *m_socket;
    Timers *m_timers;
    Millis m_limit;
    std::shared_ptr<State> m_state;
};

} // namespace

QUrl channelAddress(const QString &host, int port, const QString &channelId)
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(host);
    // The scheme's own port stays out of the address, so the handshake's Host is the host alone.
    if (port > 0 && port != 443)
        url.setPort(port);
    url.setPath(QStringLiteral("/ws/") + channelId);
    return url;
}

Millis reconnectDelay(int failures, double jitter)
{
    if (failures <= 0)
        return Millis(0);
    const int doublings = std::min(failures - 1, 5); // 1, 2, 4, 8, 16, 32 s before the cap
    const Millis base = std::min(Millis(1000LL << doublings), kMaxReconnectDelay);
    const auto jittered = Millis(static_cast<Millis::rep>(static_cast<double>(base.count()) * jitter));
    return std::clamp(jittered, Millis(0), kMaxReconnectDelay);
}

void WebSocketsDataProvider::SocketDeleter::operator()(QWebSocket *socket) const
{
    if (socket)
        socket->deleteLater(); // may be inside one of its own signals
}

WebSocketsDataProvider::WebSocketsDataProvider(QString className, QUrl uri, TimeSource time, Millis pingInterval)
    : m_className(std::move(className)), m_uri(std::move(uri)), m_pingInterval(pingInterval), m_time(time),
      m_context(std::make_unique<QObject>()), m_jitter(defaultJitter)
{}

WebSocketsDataProvider::~WebSocketsDataProvider()
{
    m_pingTimer.cancel();
    m_reconnectTimer.cancel();
    if (SocketPtr socket = releaseChannel())
        socket->abort();
}

WebSocketsDataProvider::Headers WebSocketsDataProvider::handshakeHeaders()
{
    return {{QByteArrayLiteral("Content-Length"), QByteArrayLiteral("0")}};
}

QString WebSocketsDataProvider::label(const char *operation) const
{
    return QStringLiteral("WebSocketsDataProvider[") + m_uri.toString() + QStringLiteral("]")
        + QLatin1String(operation);
}

bool WebSocketsDataProvider::isConnecting() const
{
    return m_channel && m_channel->state() == QAbstractSocket::ConnectingState;
}

void WebSocketsDataProvider::connect()
{
    log().d(label(":connect"));
    if (m_connected) {
        log().d(label(": is already connected"));
        return;
    }
    if (isConnecting()) {
        log().d(label(": is connecting"));
        return;
    }
    m_reconnectTimer.cancel();
    if (SocketPtr old = releaseChannel())
        closeSocket(std::move(old), m_time.timers, label(":dispose"));

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr);
    m_channel.reset(socket);
    QObject *context = m_context.get();
    QObject::connect(socket, &QWebSocket::connected, context, [this, socket] { onOpen(socket); });
    QObject::connect(socket, &QWebSocket::pong, context, [this, socket] { onPong(socket); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, context,
                     [this, socket](const QString &message) { onText(socket, message); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, context, [this, socket] { onBinary(socket); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context, [this, socket] {
        log().w(label(":onError"), socket->errorString());
        onLost(socket);
    });
    QObject::connect(socket, &QWebSocket::disconnected, context, [this, socket] {
        log().d(label(":onDone"));
        onLost(socket);
    });

    // Flags first: open() may report a failure before it returns.
    m_connected = true;
    m_disposed = false;
    m_open = false;
    m_awaitingPong = false;
    QNetworkRequest request(m_uri);
    for (const auto &[name, value] : handshakeHeaders())
        request.setRawHeader(name, value);
    socket->open(request);
}

QCoro::Task<> WebSocketsDataProvider::dispose()
{
    const QString disposeLabel = label(":dispose");
    log().d(disposeLabel);
    if (m_disposed)
        co_return;
    m_disposed = true;
    m_connected = false;
    m_reconnectTimer.cancel();
    SocketPtr socket = releaseChannel();
    if (socket)
        co_await closeSocket(std::move(socket), m_time.timers, disposeLabel);
}

WebSocketsDataProvider::SocketPtr WebSocketsDataProvider::releaseChannel()
{
    m_pingTimer.cancel();
    m_open = false;
    m_awaitingPong = false;
    if (m_channel)
        QObject::disconnect(m_channel.get(), nullptr, m_context.get(), nullptr);
    return std::move(m_channel);
}

QCoro::Task<> WebSocketsDataProvider::closeSocket(SocketPtr socket, Timers *timers, QString label)
{
    try {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->abort();
            co_return;
        }
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        DisconnectedAwaiter closed(socket.get(), timers, kCloseLimit); // named: see g++ 12 temporaries
        co_await closed;
        socket->abort();
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

void WebSocketsDataProvider::onOpen(QWebSocket *socket)
{
    if (socket != m_channel.get())
        return;
    log().d(label(":onOpen"));
    m_open = true;
    m_awaitingPong = false;
    m_pingTimer = m_time.timers->periodic(m_pingInterval, m_context.get(), [this] { onPingTick(); });
}

void WebSocketsDataProvider::onPong(QWebSocket *socket)
{
    if (socket != m_channel.get())
        return;
    m_awaitingPong = false;
    m_failures = 0; // this connection works both ways
}

void WebSocketsDataProvider::onPingTick()
{
    if (!m_channel || !m_open)
        return;
    if (m_awaitingPong) {
        log().w(label(":onError"), QStringLiteral("the keep-alive ping was not answered"));
        onLost(m_channel.get());
        return;
    }
    m_awaitingPong = true;
    m_channel->ping();
}

void WebSocketsDataProvider::onText(QWebSocket *socket, const QString &message)
{
    if (socket != m_channel.get())
        return;
    m_inbox.push_back(message);
    if (m_draining)
        return; // a callback is running: this message follows when it returns
    m_draining = true;
    std::weak_ptr<void> alive = m_alive;
    while (!m_inbox.empty()) {
        const QString next = std::move(m_inbox.front());
        m_inbox.pop_front();
        try {
            onData(next);
        } catch (...) {
            log().e(m_className + QStringLiteral(":onData"), std::current_exception());
        }
        if (alive.expired())
            return; // a callback destroyed this channel
    }
    m_draining = false;
}

void WebSocketsDataProvider::onBinary(QWebSocket *socket)
{
    if (socket != m_channel.get())
        return;
    log().e(m_className + QStringLiteral(":onData"), QStringLiteral("a binary message is not a text message"));
}

void WebSocketsDataProvider::onLost(QWebSocket *socket)
{
    if (!m_channel || socket != m_channel.get())
        return; // an older connection, or this loss was handled already
    SocketPtr lost = releaseChannel();
    lost->abort();
    m_connected = false;
    if (m_disposed)
        return;
    scheduleReconnect();
}

void WebSocketsDataProvider::scheduleReconnect()
{
    const Millis delay = reconnectDelay(m_failures, m_jitter ? m_jitter() : 1.0);
    ++m_failures;
    if (delay <= Millis(0)) {
        connect();
        return;
    }
    log().d(label(":reconnect in ") + QString::number(delay.count()) + QStringLiteral(" ms"));
    m_reconnectTimer = m_time.timers->singleShot(delay, m_context.get(), [this] { connect(); });
}

QCoro::Task<> disposeAndDelete(std::unique_ptr<WebSocketsDataProvider> channel)
{
    co_await channel->dispose();
}

} // namespace merrow
