#include "platform/connectivity_monitor.h"

#include "core/app_logs.h"

#include <QNetworkInformation>
#include <QTcpSocket>
#include <QUrl>

namespace merrow {

TcpConnectivityProbe::TcpConnectivityProbe(QString host, quint16 port, Millis timeout, Timers *timers)
    : m_host(std::move(host)), m_port(port), m_timeout(timeout), m_timers(timers)
{}

std::unique_ptr<TcpConnectivityProbe> TcpConnectivityProbe::forUrl(const QString &url, Millis timeout, Timers *timers)
{
    const QUrl parsed(url);
    const int defaultPort = parsed.scheme() == QStringLiteral("http") ? 80 : 443;
    return std::make_unique<TcpConnectivityProbe>(parsed.host(), static_cast<quint16>(parsed.port(defaultPort)),
                                                  timeout, timers);
}

void TcpConnectivityProbe::check(QObject *context, std::function<void(bool)> done)
{
    auto *socket = new QTcpSocket(context);
    struct Pending {
        bool finished = false;
        Timer timeout;
    };
    auto pending = std::make_shared<Pending>();
    auto finish = [socket, pending, done = std::move(done)](bool reachable) {
        if (pending->finished)
            return;
        pending->finished = true;
        pending->timeout.cancel();
        QObject::disconnect(socket, nullptr, socket, nullptr);
        socket->abort();
        socket->deleteLater();
        done(reachable);
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [finish] { finish(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(false); });
    pending->timeout = m_timers->singleShot(m_timeout, socket, [finish] { finish(false); });
    socket->connectToHost(m_host, m_port);
}

ConnectivityMonitor::ConnectivityMonitor(std::unique_ptr<ConnectivityProbe> probe, TimeSource time, Millis interval,
                                         bool watchSystemNetwork, QObject *parent)
    : QObject(parent), m_probe(std::move(probe)), m_time(time), m_interval(interval),
      m_watchSystemNetwork(watchSystemNetwork), m_checkContext(std::make_unique<QObject>())
{}

ConnectivityMonitor::~ConnectivityMonitor() = default;

std::unique_ptr<ConnectivityMonitor> ConnectivityMonitor::forApi(const QString &apiBaseUrl, TimeSource time)
{
    return std::make_unique<ConnectivityMonitor>(TcpConnectivityProbe::forUrl(apiBaseUrl, Millis(5000), time.timers),
                                                 time);
}

Subscription ConnectivityMonitor::listen(std::function<void(ConnectivityStatus)> callback)
{
    Subscription subscription = m_listeners.add(std::move(callback));
    if (!m_started)
        start();
    return subscription;
}

void ConnectivityMonitor::start()
{
    log().d(QStringLiteral("ConnectivityMonitor:start"));
    m_started = true;
    m_periodic = m_time.timers->periodic(m_interval, this, [this] { checkNow(); });
    if (m_watchSystemNetwork && QNetworkInformation::loadDefaultBackend()) {
        if (auto *information = QNetworkInformation::instance()) {
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, this, [this] { checkNow(); });
        }
    }
    checkNow();
}

void ConnectivityMonitor::checkNow()
{
    if (m_checking)
        return;
    m_checking = true;
    m_probe->check(m_checkContext.get(), [this](bool reachable) {
        m_checking = false;
        onFinding(reachable);
    });
}

void ConnectivityMonitor::onFinding(bool reachable)
{
    const ConnectivityStatus status = reachable ? ConnectivityStatus::connected : ConnectivityStatus::disconnected;
    if (m_last == status)
        return;
    m_last = status;
    log().d(QStringLiteral("ConnectivityMonitor:onStatus ")
            + (reachable ? QStringLiteral("connected") : QStringLiteral("disconnected")));
    m_listeners.forEach([status](const std::function<void(ConnectivityStatus)> &callback) {
        try {
            callback(status);
        } catch (...) {
            log().e(QStringLiteral("ConnectivityMonitor:onStatus"), std::current_exception());
        }
    });
}

} // namespace merrow
