/*
 * Plays the far end of a SIP over WebSocket connection under a test's control. Incoming text
 * frames are logged raw, parsed, stored and then handed to the test's callback; outgoing messages
 * go to the newest client. Everything arrives through Qt signals, so the test has to run the event
 * loop.
 */
#include "support/scripted_sip_peer.h"

#include "support/test_tls.h"

#include <stdexcept>

namespace merrow::test {

using namespace merrow::sip;

ScriptedSipPeer::ScriptedSipPeer()
{
    if (!listen())
        throw std::runtime_error("the scripted SIP peer cannot listen");
}

ScriptedSipPeer::~ScriptedSipPeer()
{
    if (m_client)
        m_client->abort();
}

bool ScriptedSipPeer::listen()
{
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("scripted-sip-peer"), QWebSocketServer::SecureMode);
    m_server->setSslConfiguration(testTls().serverConfiguration());
    m_server->setSupportedSubprotocols({QStringLiteral("sip")});
    // m_port is 0 the first time, so the system picks a free port. The choice is kept, and a later
    // listen() binds the same port, which keeps url() valid for clients that reconnect.
    if (!m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(m_port)))
        return false;
    m_port = m_server->serverPort();
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            if (m_client && !keepEarlierClients)
                m_client->abort();
            m_client = socket;
            ++connections;
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                rawReceived << text;
                const QByteArray data = text.toUtf8();
                auto parsed = SipMessage::parse(std::string_view(data.constData(), std::size_t(data.size())));
                if (!parsed.ok())
                    return;
                // Stored before the callback runs, so onMessage already finds the message through
                // requests() or responses(). The callback gets the parsed local copy, which stays
                // valid even if `received` grows meanwhile.
                received.push_back(*parsed.message);
                if (onMessage)
                    onMessage(*parsed.message);
            });
            // m_client is a QPointer and turns null when its socket is deleted, after which the
            // send functions do nothing.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

// Needs an existing server: m_server is null from here until listen() makes a new one. The
// recorded messages and the connection count are kept.
void ScriptedSipPeer::shutDown()
{
    dropClient();
    m_server->close();
    m_server.reset();
}

QString ScriptedSipPeer::url() const
{
    return QStringLiteral("wss://127.0.0.1:%1").arg(m_port);
}
int ScriptedSipPeer::port() const
{
    return m_port;
}

void ScriptedSipPeer::send(const SipMessage &message)
{
    const std::string text = message.serialize();
    sendText(QByteArray(text.data(), qsizetype(text.size())));
}

void ScriptedSipPeer::sendText(const QByteArray &text)
{
    if (m_client)
        m_client->sendTextMessage(QString::fromUtf8(text));
}

void ScriptedSipPeer::sendBinary(const QByteArray &data)
{
    if (m_client)
        m_client->sendBinaryMessage(data);
}

void ScriptedSipPeer::reply(const SipMessage &request, int status,
                            const std::vector<std::pair<std::string, std::string>> &headers)
{
    // The same fixed tag is passed for every reply, so a provisional and a final response to one
    // request agree on it.
    SipMessage response = makeResponseTo(request, status, {}, "peer-tag");
    for (const auto &[name, value] : headers)
        response.addHeader(name, value);
    send(response);
}

void ScriptedSipPeer::dropClient()
{
    if (m_client)
        m_client->close();
}

std::vector<SipMessage> ScriptedSipPeer::requests(std::string_view method) const
{
    std::vector<SipMessage> out;
    for (const auto &m : received)
        if (m.isRequest() && m.method() == method)
            out.push_back(m);
    return out;
}

std::vector<SipMessage> ScriptedSipPeer::responses(std::string_view cseqMethod) const
{
    std::vector<SipMessage> out;
    // A response has no method of its own, so the CSeq header tells which request it answers: a
    // 200 with CSeq "2 REGISTER" is found under REGISTER. Responses without a CSeq are left out.
    for (const auto &m : received)
        if (m.isResponse() && m.cseq() && m.cseq()->method == cseqMethod)
            out.push_back(m);
    return out;
}

SipUaSettings scriptedPeerSettings(const ScriptedSipPeer &peer)
{
    SipUaSettings s;
    s.transportUrl = peer.url();
    s.uri = QStringLiteral("sip:alice@127.0.0.1:%1").arg(peer.port());
    s.contactUri = s.uri + QStringLiteral(";transport=ws");
    s.authorizationUser = QStringLiteral("alice");
    s.password = QStringLiteral("alice-password");
    s.displayName = QStringLiteral("alice");
    s.extraContactParams = {{"transport", "ws"}, {"port", "5071"}};
    s.userAgent = QStringLiteral("JsSIP L Merrow Desk 1.0.0 main abcdef1");
    s.caCertificates = {testTls().caCert};
    // Tests jump virtual time by minutes without letting the peer answer in between, which would
    // make every ping look unanswered; the keep-alive's own tests set the interval they need.
    s.keepAliveInterval = std::chrono::hours(24);
    return s;
}

} // namespace merrow::test
