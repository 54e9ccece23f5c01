#pragma once

#include "sip/sip_message.h"
#include "sip/sip_user_agent.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

namespace merrow::test {

// A SIP peer on a secure WebSocket server on 127.0.0.1 (test certificate), scripted by the test:
// it records what it receives and calls onMessage for each message.
class ScriptedSipPeer : public QObject {
public:
    ScriptedSipPeer();
    ~ScriptedSipPeer() override;

    QString url() const;
    int port() const;

    // Sends to the connected client.
    void send(const sip::SipMessage &message);
    void sendText(const QByteArray &text);
    void sendBinary(const QByteArray &data);
    // Answers a request; extra headers are added as given.
    void reply(const sip::SipMessage &request, int status,
               const std::vector<std::pair<std::string, std::string>> &headers = {});
    // Closes the client's connection (the server keeps listening).
    void dropClient();
    // Stops listening and drops the client (a dead server); listen() brings it back on the same port.
    void shutDown();
    bool listen();

    std::function<void(const sip::SipMessage &)> onMessage;
    // By default a new connection drops the one before (one client at a time). With this set the
    // earlier ones stay open and still deliver; send() and reply() go to the newest.
    bool keepEarlierClients = false;
    std::vector<sip::SipMessage> received;
    QStringList rawReceived; // every frame, also those our parser refuses
    int connections = 0;
    bool clientConnected() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

    // Received requests of a method / responses to a CSeq method.
    std::vector<sip::SipMessage> requests(std::string_view method) const;
    std::vector<sip::SipMessage> responses(std::string_view cseqMethod) const;

private:
    std::unique_ptr<QWebSocketServer> m_server;
    QPointer<QWebSocket> m_client;
    int m_port = 0;
};

// Settings of a user agent "alice" that talks to the peer (which the test CA vouches for). Its
// keep-alive pings only once a day.
sip::SipUaSettings scriptedPeerSettings(const ScriptedSipPeer &peer);

} // namespace merrow::test
