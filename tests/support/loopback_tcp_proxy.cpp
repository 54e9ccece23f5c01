/*
 * Relays bytes between each accepted client and its own connection to the upstream port, buffering
 * each direction separately. Socket signals only append to a buffer or set a closed flag, then
 * call pump(), which does the writing and closing. A pause therefore needs just one check there,
 * and resume() pumps every link to catch up. Links stay in the list until the proxy is destroyed,
 * so the raw pointers held by the signal handlers remain valid.
 */
#include "support/loopback_tcp_proxy.h"

#include <stdexcept>

namespace merrow::test {

LoopbackTcpProxy::LoopbackTcpProxy(quint16 upstreamPort) : m_upstreamPort(upstreamPort)
{
    if (!m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        throw std::runtime_error("the TCP proxy cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

LoopbackTcpProxy::~LoopbackTcpProxy()
{
    m_server.close();
    for (const auto &link : m_links) {
        for (QTcpSocket *socket : {link->client, link->upstream}) {
            // abort() can emit signals at once; a handler still connected would pump this link and
            // could touch its other socket, already deleted.
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
}

void LoopbackTcpProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        Link *l = link.get();
        l->client = client;
        // The server parents its pending sockets; detaching this one leaves its deletion to the
        // destructor.
        client->setParent(nullptr);
        l->upstream = new QTcpSocket();
        connect(client, &QTcpSocket::readyRead, this, [this, l] {
            l->toUpstream += l->client->readAll();
            pump(*l);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, l] {
            l->clientClosed = true;
            pump(*l);
        });
        // Sends whatever the client wrote before the upstream connection was up.
        connect(l->upstream, &QTcpSocket::connected, this, [this, l] { pump(*l); });
        connect(l->upstream, &QTcpSocket::readyRead, this, [this, l] {
            l->toClient += l->upstream->readAll();
            pump(*l);
        });
        // A refused connection ends in an error without disconnected().
        connect(l->upstream, &QTcpSocket::stateChanged, this, [this, l](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::UnconnectedState)
                return;
            l->upstreamClosed = true;
            pump(*l);
        });
        m_links.push_back(std::move(link));
        l->upstream->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), m_upstreamPort);
    }
}

void LoopbackTcpProxy::pump(Link &link)
{
    if (m_paused)
        return;
    if (!link.toUpstream.isEmpty() && link.upstream->state() == QAbstractSocket::ConnectedState) {
        link.upstream->write(link.toUpstream);
        link.toUpstream.clear();
    }
    if (!link.toClient.isEmpty() && link.client->state() == QAbstractSocket::ConnectedState) {
        link.client->write(link.toClient);
        link.toClient.clear();
    }
    // A close travels once everything before it has.
    if (link.clientClosed && link.toUpstream.isEmpty() && link.upstream->state() == QAbstractSocket::ConnectedState)
        link.upstream->disconnectFromHost();
    if (link.upstreamClosed && link.toClient.isEmpty() && link.client->state() == QAbstractSocket::ConnectedState)
        link.client->disconnectFromHost();
}

void LoopbackTcpProxy::pause()
{
    m_paused = true;
}

void LoopbackTcpProxy::resume()
{
    m_paused = false;
    // If a client sent 10 bytes and closed during the pause, this writes the 10 bytes first, then
    // disconnects upstream.
    for (const auto &link : m_links)
        pump(*link);
}

} // namespace merrow::test
