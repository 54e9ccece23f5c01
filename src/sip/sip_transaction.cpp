#include "sip/sip_transaction.h"

#include "core/process_memory.h"
#include "sip/sip_transport.h"

#include <utility>

namespace merrow::sip {

struct SipTransactionLayer::Client {
    SipMessage request;
    SipResponseHandler handler;
    Timer timeout;
    bool isInvite = false;
    LiveCount<SipTransactionLayer> live;
};

struct SipTransactionLayer::Pending2xx {
    SipMessage response;
    std::function<void()> onTimeout;
    Millis interval;
    Timer timer;
    Timer giveUp;
    LiveCount<SipTransactionLayer> live;
};

namespace {

// The key of the server transaction of a request with `method`, from the request or a response to it.
std::string serverKey(const SipMessage &message, std::string method)
{
    auto via = message.topVia();
    std::string branch = via ? via->branch() : std::string();
    if (method == "ACK")
        method = "INVITE";
    if (branch.rfind("z9hG4bK", 0) != 0) {
        // RFC 2543 peers: no usable branch; fall back to the dialog and sequence fields.
        auto cseq = message.cseq();
        branch = std::string(message.callId()) + "|" + (via ? via->host : "") + "|"
            + (cseq ? std::to_string(cseq->number) : "") + "|" + (message.from() ? message.from()->tag() : "");
    }
    return branch + "|" + method;
}

// An ACK or CANCEL of an INVITE's own transaction: its top Via, Request-URI, Route, From, Call-ID and
// CSeq number, with the given To.
SipMessage sameTransactionRequest(const SipMessage &invite, std::string_view method, std::string_view to)
{
    SipMessage request = SipMessage::makeRequest(method, invite.requestUri());
    for (const auto &h : invite.headers()) {
        if (h.id == SipHeaderId::via) {
            request.addHeader(h.name, h.value);
            break;
        }
    }
    for (const auto &h : invite.headers())
        if (h.id == SipHeaderId::route)
            request.addHeader(h.name, h.value);
    request.addHeader("Max-Forwards", "70");
    request.addHeader("From", invite.header(SipHeaderId::from));
    request.addHeader("To", to);
    request.addHeader("Call-ID", invite.callId());
    auto cseq = invite.cseq();
    request.addHeader("CSeq", std::to_string(cseq ? cseq->number : 1) + " " + std::string(method));
    return request;
}

std::string key2xx(std::string_view callId, std::uint32_t cseq)
{
    return std::string(callId) + "|" + std::to_string(cseq);
}

} // namespace

SipTransactionLayer::SipTransactionLayer(SipTransport *transport, TimeSource time, const SipLog *log,
                                         SipTimerValues timers, QObject *parent)
    : QObject(parent), m_transport(transport), m_time(time), m_log(log), m_timerValues(timers)
{}

SipTransactionLayer::~SipTransactionLayer() = default;

std::string SipTransactionLayer::sendRequest(SipMessage request, SipResponseHandler handler)
{
    std::string branch;
    request.prependHeader("Via", m_transport->newVia(&branch));
    addClient(branch, std::move(request), std::move(handler));
    return branch;
}

std::string SipTransactionLayer::sendCancel(const std::string &inviteBranch, SipResponseHandler handler)
{
    auto it = m_clients.find(inviteBranch);
    if (it == m_clients.end() || !it->second->isInvite)
        return {};
    // A CANCEL matches its INVITE: same top Via (branch), Request-URI, Call-ID, From, To, Route and CSeq number.
    const SipMessage &invite = it->second->request;
    SipMessage cancel = sameTransactionRequest(invite, "CANCEL", invite.header(SipHeaderId::to));
    const std::string key = inviteBranch + "|CANCEL";
    addClient(key, std::move(cancel), std::move(handler));
    return key;
}

void SipTransactionLayer::addClient(const std::string &key, SipMessage request, SipResponseHandler handler)
{
    auto client = std::make_unique<Client>();
    client->isInvite = request.method() == "INVITE";
    client->handler = std::move(handler);
    const bool sent = m_transport->send(request);
    client->request = std::move(request);
    if (!sent) {
        // Reported on the next turn of the loop so the caller has its branch first.
        client->timeout = m_time.timers->singleShot(Millis(0), this, [this, key] {
            m_log->guarded("SipTransactionLayer:notSent", [&] { finishClient(key, {nullptr, 0, "connection lost"}); });
        });
    } else {
        client->timeout = m_time.timers->singleShot(m_timerValues.timeout(), this, [this, key] {
            m_log->guarded("SipTransactionLayer:timeout", [&] {
                finishClient(key, {nullptr, 408, "Request Timeout"});
            });
        });
    }
    m_clients.emplace(key, std::move(client));
}

void SipTransactionLayer::cancelClient(const std::string &branch)
{
    m_clients.erase(branch);
}

void SipTransactionLayer::failAll(const std::string &reason)
{
    std::vector<std::string> branches;
    for (const auto &entry : m_clients)
        branches.push_back(entry.first);
    for (const auto &branch : branches)
        finishClient(branch, {nullptr, 0, reason});
}

void SipTransactionLayer::finishClient(const std::string &branch, const SipClientEvent &event)
{
    auto it = m_clients.find(branch);
    if (it == m_clients.end())
        return;
    std::unique_ptr<Client> client = std::move(it->second);
    m_clients.erase(it);
    if (client->handler)
        client->handler(event);
}

bool SipTransactionLayer::handleResponse(const SipMessage &response)
{
    auto via = response.topVia();
    auto cseq = response.cseq();
    if (!via || !cseq)
        return false;
    const std::string key = cseq->method == "CANCEL" ? via->branch() + "|CANCEL" : via->branch();
    auto it = m_clients.find(key);
    if (it == m_clients.end() || it->second->request.method() != cseq->method)
        return false;
    Client &client = *it->second;
    const int status = response.status();
    SipClientEvent event{&response, status, std::string(response.reason())};
    if (status < 200) {
        if (client.isInvite)
            client.timeout.cancel(); // timer B only runs until the first provisional response
        if (client.handler) {
            auto handler = client.handler; // the handler may cancel this transaction
            handler(event);
        }
        return true;
    }
    if (client.isInvite && status >= 300)
        sendAckForFailure(client.request, response);
    finishClient(key, event);
    return true;
}

void SipTransactionLayer::sendAckForFailure(const SipMessage &request, const SipMessage &response)
{
    // The ACK of a failed INVITE belongs to its transaction: same branch, To with the response's tag.
    SipMessage ack = sameTransactionRequest(request, "ACK", response.header(SipHeaderId::to));
    m_transport->send(ack);
}

std::shared_ptr<SipServerTransaction> SipTransactionLayer::handleRequest(const SipMessage &request)
{
    const std::string key = serverKey(request, std::string(request.method()));
    auto it = m_servers.find(key);
    if (request.method() == "ACK") {
        if (it != m_servers.end() && it->second->m_lastResponse && it->second->m_lastResponse->status() >= 300) {
            // ACK to our non-2xx final response: the transaction is done.
            m_servers.erase(it);
            return nullptr;
        }
        return std::make_shared<SipServerTransaction>(this, request, key); // ACK to a 2xx: the dialog's
    }
    if (it != m_servers.end()) {
        if (it->second->m_lastResponse)
            m_transport->send(*it->second->m_lastResponse);
        return nullptr;
    }
    auto transaction = std::make_shared<SipServerTransaction>(this, request, key);
    m_servers.emplace(key, transaction);
    return transaction;
}

void SipTransactionLayer::sendResponse(SipServerTransaction &transaction, const SipMessage &response)
{
    m_transport->send(response);
    transaction.m_lastResponse = response;
    if (response.status() >= 200)
        finishServer(transaction);
}

void SipTransactionLayer::finishServer(SipServerTransaction &transaction)
{
    transaction.m_finalSent = true;
    const std::string key = transaction.m_key;
    const auto it = m_servers.find(key);
    if (it == m_servers.end() || it->second.get() != &transaction)
        return; // not one the layer keeps (an ACK's)
    const bool awaitsAck = transaction.m_request.method() == "INVITE" && transaction.m_lastResponse->status() >= 300;
    // What lingers is the final response and the key: the request (an INVITE's whole description)
    // stays only with whoever still holds the transaction.
    auto finished = std::make_shared<SipServerTransaction>(this, SipMessage{}, key);
    finished->m_lastResponse = std::exchange(transaction.m_lastResponse, std::nullopt);
    finished->m_finalSent = true;
    // An INVITE's failure waits for its ACK (timer H); others stay a while to absorb a repeated
    // request (a peer behind a proxy may repeat it). Then the transaction is forgotten.
    finished->m_lingerTimer = m_time.timers->singleShot(m_timerValues.timeout(), this, [this, key, awaitsAck] {
        if (awaitsAck)
            m_log->w(QStringLiteral("SipTransactionLayer: no ACK for a final response (timer H)"));
        m_servers.erase(key);
        if (m_servers.empty())
            releaseFreedMemory(); // what the finished requests and responses held
    });
    it->second = std::move(finished);
}

void SipTransactionLayer::send2xxUntilAck(const SipMessage &response, std::function<void()> onTimeout)
{
    auto cseq = response.cseq();
    if (!cseq)
        return;
    const std::string key = key2xx(response.callId(), cseq->number);
    auto pending = std::make_unique<Pending2xx>();
    pending->response = response;
    pending->onTimeout = std::move(onTimeout);
    pending->interval = m_timerValues.t1;
    m_transport->send(response);
    // The INVITE's own transaction ends with its 2xx (the ACK and the repeated 2xx are the dialog's):
    // a repeated INVITE gets the 2xx again for a while.
    if (auto server = m_servers.find(serverKey(response, "INVITE")); server != m_servers.end()) {
        server->second->m_lastResponse = response;
        finishServer(*server->second);
    }
    pending->giveUp = m_time.timers->singleShot(m_timerValues.timeout(), this, [this, key] {
        auto it = m_pending2xx.find(key);
        if (it == m_pending2xx.end())
            return;
        std::unique_ptr<Pending2xx> done = std::move(it->second);
        m_pending2xx.erase(it);
        m_log->w(QStringLiteral("SipTransactionLayer: no ACK for a 2xx to INVITE"));
        if (done->onTimeout)
            m_log->guarded("SipTransactionLayer:noAck", done->onTimeout);
    });
    m_pending2xx[key] = std::move(pending);
    arm2xx(key);
}

void SipTransactionLayer::arm2xx(const std::string &key)
{
    auto it = m_pending2xx.find(key);
    if (it == m_pending2xx.end())
        return;
    it->second->timer = m_time.timers->singleShot(it->second->interval, this, [this, key] {
        auto due = m_pending2xx.find(key);
        if (due == m_pending2xx.end())
            return;
        Pending2xx *p = due->second.get();
        m_log->guarded("SipTransactionLayer:repeat2xx", [&] { m_transport->send(p->response); });
        p->interval = std::min(p->interval * 2, m_timerValues.t2);
        arm2xx(key);
    });
}

bool SipTransactionLayer::ackReceived(const SipMessage &ack)
{
    auto cseq = ack.cseq();
    if (!cseq)
        return false;
    auto node = m_pending2xx.extract(key2xx(ack.callId(), cseq->number));
    if (node.empty())
        return false;
    // Acknowledged, the 2xx (with its whole description) is not sent again: the INVITE's finished
    // transaction absorbs a late repeat of the INVITE without it.
    if (auto server = m_servers.find(serverKey(node.mapped()->response, "INVITE")); server != m_servers.end())
        server->second->m_lastResponse.reset();
    return true;
}

void SipServerTransaction::respond(const SipMessage &response)
{
    if (m_finalSent || !m_layer)
        return;
    // A final response hands the transaction's place in the layer to a smaller record: this one
    // stays alive until the response is out.
    const auto self = weak_from_this().lock();
    m_layer->sendResponse(*this, response);
}

void SipServerTransaction::respond(int status, std::string_view reason, std::string_view toTag)
{
    respond(makeResponseTo(m_request, status, reason, toTag));
}

} // namespace merrow::sip
