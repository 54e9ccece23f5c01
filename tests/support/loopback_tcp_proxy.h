#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace merrow::test {

// A TCP proxy on 127.0.0.1 in front of a server on 127.0.0.1 (Kamailio, the scripted SIP peer); TLS
// and WebSocket pass through it untouched. pause() turns it into a network that silently drops
// everything: nothing is forwarded and no connection is closed, the way a dead NAT or a pulled cable
// looks to both ends. resume() delivers what was held back (bytes and closes, as TCP would after
// retransmitting) and forwards again. New connections are accepted while paused but go nowhere.
class LoopbackTcpProxy : public QObject {
public:
    explicit LoopbackTcpProxy(quint16 upstreamPort);
    ~LoopbackTcpProxy() override;

    quint16 port() const { return quint16(m_server.serverPort()); }
    QString wssUrl() const { return QStringLiteral("wss://127.0.0.1:%1").arg(port()); }

    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    int connections() const { return int(m_links.size()); }

private:
    struct Link {
        QTcpSocket *client = nullptr; // owned by the proxy
        QTcpSocket *upstream = nullptr;
        QByteArray toUpstream;
        QByteArray toClient;
        bool clientClosed = false;
        bool upstreamClosed = false;
    };
    void accept();
    void pump(Link &link);

    QTcpServer m_server;
    quint16 m_upstreamPort;
    bool m_paused = false;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace merrow::test
