#pragma once

#include "core/clock.h"
#include "core/listener_list.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

enum class ConnectivityStatus { connected, disconnected };

// One reachability check. check() calls `done` exactly once with the finding, unless `context` is
// destroyed first.
class ConnectivityProbe {
public:
    virtual ~ConnectivityProbe() = default;
    virtual void check(QObject *context, std::function<void(bool reachable)> done) = 0;
};

// The real probe: a TCP connection to host:port, abandoned after `timeout`.
class TcpConnectivityProbe final : public ConnectivityProbe {
public:
    TcpConnectivityProbe(QString host, quint16 port, Millis timeout, Timers *timers);
    // The API host and port of an address like "https://api.example.com" (port 443 unless given).
    static std::unique_ptr<TcpConnectivityProbe> forUrl(const QString &url, Millis timeout, Timers *timers);

    void check(QObject *context, std::function<void(bool reachable)> done) override;

private:
    QString m_host;
    quint16 m_port;
    Millis m_timeout;
    Timers *m_timers;
};

// The process's internet-connectivity monitor (one shared instance). It starts checking when it is
// first listened to, every `interval` and whenever the system reports a network change; it gives its
// first finding to the listeners present then and afterwards only changes, in the order the
// listeners were added.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    // `watchSystemNetwork`: also check when the system's network information reports a change.
    ConnectivityMonitor(std::unique_ptr<ConnectivityProbe> probe, TimeSource time, Millis interval = Millis(10'000),
                        bool watchSystemNetwork = true, QObject *parent = nullptr);
    ~ConnectivityMonitor() override;

    // The process's monitor: probes the API server's host and port (5 s timeout) every 10 s.
    static std::unique_ptr<ConnectivityMonitor> forApi(const QString &apiBaseUrl, TimeSource time);

    // `callback` is called with each delivered status until the subscription is destroyed.
    [[nodiscard]] Subscription listen(std::function<void(ConnectivityStatus)> callback);

    bool isStarted() const { return m_started; }
    std::size_t listenerCount() const { return m_listeners.size(); }
    std::optional<ConnectivityStatus> lastStatus() const { return m_last; }
    // Runs a check now (unless one runs); the platform's network-change notice calls it.
    void checkNow();

private:
    void start();
    void onFinding(bool reachable);

    std::unique_ptr<ConnectivityProbe> m_probe;
    TimeSource m_time;
    Millis m_interval;
    bool m_watchSystemNetwork;
    bool m_started = false;
    bool m_checking = false;
    std::optional<ConnectivityStatus> m_last;
    Timer m_periodic;
    std::unique_ptr<QObject> m_checkContext;
    ListenerList<std::function<void(ConnectivityStatus)>> m_listeners;
};

} // namespace merrow
