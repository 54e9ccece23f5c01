#pragma once

#include "core/clock.h"
#include "core/live_count.h"
#include "sip/sip_log.h"
#include "sip/sip_message.h"
#include "sip/sip_settings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace merrow::sip {

class SipTransport;

// What a client transaction reports: each provisional response, then one final outcome.
// `response` is null when the transaction timed out (408) or the connection failed (0).
struct SipClientEvent {
    const SipMessage *response = nullptr;
    int status = 0;
    std::string reason;
    bool isFinal() const { return status >= 200 || status == 0; }
};
using SipResponseHandler = std::function<void(const SipClientEvent &)>;

class SipServerTransaction;

// Client and server transactions over one transport, keyed by branch.
class SipTransactionLayer : public QObject {
    Q_OBJECT
public:
    SipTransactionLayer(SipTransport *transport, TimeSource time, const SipLog *log, SipTimerValues timers = {},
                        QObject *parent = nullptr);
    ~SipTransactionLayer() override;

    // Sends a request in a new client transaction: puts a new top Via with a fresh branch on it and
    // returns that branch. The handler is called for every response; never after cancelClient().
    // When the transport is down the handler gets the connection failure on the next loop turn.
    std::string sendRequest(SipMessage request, SipResponseHandler handler);
    // Cancels a pending INVITE client transaction (RFC 3261 9.1): the CANCEL is its own client
    // transaction on the INVITE's branch. Returns its key (for cancelClient), empty when the INVITE is done.
    std::string sendCancel(const std::string &inviteBranch, SipResponseHandler handler);
    // Forgets a client transaction (its owner went away).
    void cancelClient(const std::string &branch);
    // Fails every client transaction with "connection lost" (the transport went down).
    void failAll(const std::string &reason);
    std::size_t pendingClientCount() const { return m_clients.size(); }
    // Transactions of every layer in the process not finished yet: client and server ones, and 2xx
    // responses repeated until their ACK (leak checks).
    static int liveTransactions() { return LiveCount<SipTransactionLayer>::value(); }

    // Routes a response to its client transaction; false when none matches (a stray 2xx to INVITE).
    bool handleResponse(const SipMessage &response);
    // Routes a request: a new request gets a server transaction; a retransmission is answered with
    // the last response and gives null; an ACK to a non-2xx final response is absorbed (null).
    std::shared_ptr<SipServerTransaction> handleRequest(const SipMessage &request);

    // Sends a 2xx to INVITE and repeats it (T1 doubling to T2) until ackReceived() for its Call-ID
    // and CSeq, or calls onTimeout after 64*T1. It ends the INVITE's server transaction.
    void send2xxUntilAck(const SipMessage &response, std::function<void()> onTimeout);
    // An ACK for a 2xx arrived: stops its repetition. Returns true when one was pending.
    bool ackReceived(const SipMessage &ack);

    SipTransport *transport() const { return m_transport; }
    const SipTimerValues &timerValues() const { return m_timerValues; }

private:
    friend class SipServerTransaction;
    struct Client;
    struct Pending2xx;
    void sendResponse(SipServerTransaction &transaction, const SipMessage &response);
    // A final response was sent: the transaction is forgotten after a while.
    void finishServer(SipServerTransaction &transaction);
    void addClient(const std::string &key, SipMessage request, SipResponseHandler handler);
    void finishClient(const std::string &branch, const SipClientEvent &event);
    void sendAckForFailure(const SipMessage &request, const SipMessage &response);
    void arm2xx(const std::string &key);

    SipTransport *m_transport;
    TimeSource m_time;
    const SipLog *m_log;
    SipTimerValues m_timerValues;
    std::map<std::string, std::unique_ptr<Client>> m_clients;
    std::map<std::string, std::shared_ptr<SipServerTransaction>> m_servers;
    std::map<std::string, std::unique_ptr<Pending2xx>> m_pending2xx;
};

// The server side of one incoming request.
class SipServerTransaction : public std::enable_shared_from_this<SipServerTransaction> {
public:
    SipServerTransaction(SipTransactionLayer *layer, SipMessage request, std::string key)
        : m_layer(layer), m_request(std::move(request)), m_key(std::move(key))
    {}

    const SipMessage &request() const { return m_request; }
    // Sends a response. After a final response the transaction ends (for INVITE a non-2xx final
    // response waits for its ACK; a 2xx goes through send2xxUntilAck instead).
    void respond(const SipMessage &response);
    // Convenience: a response built from the request.
    void respond(int status, std::string_view reason = {}, std::string_view toTag = {});
    bool isCompleted() const { return m_finalSent; }
    const std::string &key() const { return m_key; }

private:
    friend class SipTransactionLayer;
    QPointer<SipTransactionLayer> m_layer;
    SipMessage m_request;
    std::string m_key;
    std::optional<SipMessage> m_lastResponse;
    bool m_finalSent = false;
    Timer m_lingerTimer;
    LiveCount<SipTransactionLayer> m_live;
};

} // namespace merrow::sip
