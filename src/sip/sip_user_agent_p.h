#pragma once

// The user agent's internals, shared by its own files and by its calls. Private to the SIP library:
// nothing outside src/sip includes it.

#include "sip/sip_user_agent.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace merrow::sip {

class SipCallPrivate;
class SipRegistrator;

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}
inline QString fromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

class SipUserAgentPrivate {
public:
    SipUserAgentPrivate(SipUserAgent &ua, TimeSource time, SipLogWriter logWriter);
    ~SipUserAgentPrivate();
    SipUserAgentPrivate(const SipUserAgentPrivate &) = delete;
    SipUserAgentPrivate &operator=(const SipUserAgentPrivate &) = delete;

    // ---- the user agent's operations (SipUserAgent forwards to these) ----
    void start(const SipUaSettings &settings);
    void stop();
    bool isStarted() const { return m_started; }
    bool isConnected() const;
    bool isRegistered() const;
    void setMediaEngine(media::MediaEngine *engine) { m_mediaEngine = engine; }
    SipCall *call(const QString &target, const SipCallOptions &options);
    std::vector<SipCall *> calls() const;
    void addListener(SipUaListener *listener, QObject *owner);
    void removeListener(SipUaListener *listener);
    std::optional<SipUri> targetUri(const QString &target) const;
    SipMessage newRequest(std::string_view method, const SipUri &target) const;

    // ---- what its calls use ----
    const SipLog &log() const { return m_log; }
    TimeSource time() const { return m_time; }
    const SipUaSettings &settings() const { return m_settings; }
    const SipUri &uri() const { return m_uri; }
    SipTransactionLayer *transactions() const { return m_transactions.get(); }
    SipTransport *transport() const { return m_transport.get(); }
    // The methods we answer, for Allow headers.
    std::string allowHeader() const;
    // A media session for a call, with the user agent's ICE servers unless the options name some.
    std::unique_ptr<media::MediaSession> createMedia(const SipCallOptions &options);
    void notifyCallState(SipCall *call, const SipCallState &state);
    // An ended call lingers for late requests of its dialog, then is deleted.
    void callEnded(SipCall *call);
    // While stop() ends the calls, every one is reported as ended.
    bool isStoppingCalls() const { return m_stoppingCalls; }

private:
    using RequestHandler = void (SipUserAgentPrivate::*)(const std::shared_ptr<SipServerTransaction> &);
    struct CallEntry {
        std::unique_ptr<SipCall> call;
        SipCallPrivate *d;
        Timer reap;
    };
    struct ListenerEntry {
        SipUaListener *listener;
        QPointer<QObject> owner;
        bool hasOwner;
    };

    template <typename F>
    void forEachListener(F &&f);
    void handleTransportState(const SipTransportState &state);
    void handleMessage(SipMessage &&message);
    void handleRequest(SipMessage &&request);
    void answerBadRequest(const SipMessage &request, int status, const std::string &error);
    void finishStop();
    void stopFinished();
    // Emits stopped() on the next turn of the event loop (once, however often it is asked for).
    void announceStopped();
    void teardown();

    // Call routing (sip_user_agent_calls.cpp).
    void installCallHandlers();
    void setRequestHandler(const std::string &method, const char *label, RequestHandler handler);
    SipCall *addCall(std::unique_ptr<SipCallPrivate> call);
    std::vector<SipCallPrivate *> liveCalls() const;
    SipCallPrivate *findCall(const SipMessage &message) const;
    void endCalls();
    void restoreCalls();
    void handleInvite(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleAck(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleCancel(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleInDialog(const std::shared_ptr<SipServerTransaction> &transaction);
    // A response no transaction claims: a repeated 2xx to one of our INVITEs is acknowledged again.
    void handleStrayResponse(const SipMessage &response);

    SipUserAgent &q;
    SipLog m_log;
    TimeSource m_time;
    SipUaSettings m_settings;
    SipUri m_uri;
    bool m_started = false;
    bool m_stopping = false;
    std::unique_ptr<SipTransport> m_transport;
    std::unique_ptr<SipTransactionLayer> m_transactions;
    std::unique_ptr<SipRegistrator> m_registrator;
    std::vector<ListenerEntry> m_listeners;
    // Requests of these methods go to their handler; the others are answered by the user agent.
    std::map<std::string, std::function<void(const std::shared_ptr<SipServerTransaction> &)>> m_handlers;
    media::MediaEngine *m_mediaEngine = nullptr;
    std::vector<std::unique_ptr<CallEntry>> m_calls;
    bool m_stoppingCalls = false;
    bool m_hadConnection = false;
    bool m_stoppedDue = false; // a stopped() is queued
    // Counts start()s and teardowns: a queued step of an earlier run finds it changed and does nothing.
    std::uint64_t m_run = 0;
};

} // namespace merrow::sip
