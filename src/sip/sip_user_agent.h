#pragma once

#include "core/clock.h"
#include "sip/sip_call.h"
#include "sip/sip_log.h"
#include "sip/sip_message.h"
#include "sip/sip_transaction.h"
#include "sip/sip_types.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace merrow::sip {

class SipTransport;
class SipRegistrator;

enum class SipDtmfMode { rfc2833, info };

// Everything the user agent is started with.
struct SipUaSettings {
    QString transportUrl;                          // "wss://host:5071"
    QString uri;                                   // "sip:user@host:5071"
    QString contactUri;                            // "sip:user@host:5071;transport=ws"
    QString authorizationUser;
    QString password;
    QString displayName;
    bool registerOnStart = true;
    int registerExpires = 600;                     // seconds
    QList<QPair<QString, QString>> extraContactParams; // added to the REGISTER's Contact, in order
    QString userAgent;                             // User-Agent header
    SipDtmfMode dtmfMode = SipDtmfMode::rfc2833;
    QStringList iceServers;                        // "stun:host:port", in order of preference
    bool sessionTimers = true;
    int sessionTimersExpires = 120;                // seconds
    int iceGatheringTimeoutMs = 500;
    QList<QSslCertificate> caCertificates;         // trusted for the server's certificate (besides the system's)

    // Protocol tuning; the defaults are the standard values.
    SipTimerValues timers;
    Millis connectTimeout{10'000};
    Millis minReconnectDelay{2'000};
    Millis maxReconnectDelay{30'000};
    Millis unregisterTimeout{2'000};
};

// Thrown by start() for settings that cannot work (no transport URL, a SIP URI that does not parse...).
class SipSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One reported step of one call.
struct SipCallEvent {
    SipCall *call = nullptr;
    SipCallDirection direction = SipCallDirection::outgoing;
    SipCallState state;
};

// Receives every event of a user agent, on the Qt thread. Listeners are called in the order they were added.
class SipUaListener {
public:
    virtual ~SipUaListener() = default;
    virtual void callStateChanged(const SipCallEvent &event) { (void)event; }
    virtual void registrationStateChanged(const SipRegistrationState &state) { (void)state; }
    virtual void transportStateChanged(const SipTransportState &state) { (void)state; }
    // An incoming MESSAGE (already answered 200).
    virtual void onNewMessage(const SipMessage &request) { (void)request; }
};

// The SIP user agent: one WebSocket transport, its transactions, the registration and (later) calls.
class SipUserAgent : public QObject {
    Q_OBJECT
public:
    // Every wait of the stack goes through `time` (tests give virtual timers). Throws
    // std::invalid_argument without timers.
    explicit SipUserAgent(TimeSource time, SipLogWriter logWriter = {}, QObject *parent = nullptr);
    ~SipUserAgent() override;

    // The logging threshold of every user agent in the process (error by default).
    static void setLogThreshold(SipLogLevel level) { SipLog::setThreshold(level); }

    // Connects and (when asked) registers. A running user agent is stopped first. Throws SipSettingsError.
    void start(const SipUaSettings &settings);
    // Unregisters (bounded wait), ends the transport with "close by local". Safe to call twice.
    void stop();

    bool isStarted() const { return m_started; }
    bool isConnected() const;
    bool isRegistered() const;
    const SipUaSettings &settings() const { return m_settings; }
    QString contactUri() const { return m_settings.contactUri; }

    // The media engine every call makes its media session with. Not owned; it must outlive the
    // user agent. Without one no call is placed and incoming calls are refused (503).
    void setMediaEngine(media::MediaEngine *engine) { m_mediaEngine = engine; }
    // Places a voice call to a SIP URI, a user name or a number (completed with our host and port).
    // Gives null, placing nothing, when the transport is down. The call is reported (initiation)
    // after this returns.
    SipCall *call(const QString &target, const SipCallOptions &options = {});
    // The calls that have not ended, oldest first.
    std::vector<SipCall *> calls() const;

    // `owner`, when given, ties the listener to that object's lifetime.
    void addListener(SipUaListener *listener, QObject *owner = nullptr);
    void removeListener(SipUaListener *listener);

    // ---- for the call layer ----
    using RequestHandler = std::function<void(const std::shared_ptr<SipServerTransaction> &)>;
    // Handles incoming requests of a method (INVITE, BYE, ACK, CANCEL, REFER, NOTIFY...).
    void setRequestHandler(const std::string &method, RequestHandler handler);
    // Receives responses no transaction claims (repeated 2xx to an INVITE).
    void setStrayResponseHandler(std::function<void(const SipMessage &)> handler);
    // A request outside any dialog from our URI to `target`, with From tag, Call-ID, CSeq 1,
    // Max-Forwards and User-Agent.
    SipMessage newRequest(std::string_view method, const SipUri &target) const;
    // Completes a bare user name or number with the host and port of our SIP URI.
    std::optional<SipUri> targetUri(const QString &target) const;
    const SipUri &uri() const { return m_uri; }
    SipTransactionLayer *transactions() const { return m_transactions.get(); }
    SipTransport *transport() const { return m_transport.get(); }
    const SipLog &log() const { return m_log; }
    TimeSource time() const { return m_time; }
    std::string allowHeader() const;
    void notifyCallState(SipCall *call, const SipCallState &state);

private:
    friend class SipCall;
    struct CallEntry {
        std::unique_ptr<SipCall> call;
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
    void teardown();
    // Calls.
    void installCallHandlers();
    std::unique_ptr<media::MediaSession> createMedia(const SipCallOptions &options);
    void callEnded(SipCall *call);
    SipCall *findCall(const SipMessage &message) const;
    void handleInvite(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleAck(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleCancel(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleInDialog(const std::shared_ptr<SipServerTransaction> &transaction);
    bool handleCallResponse(const SipMessage &response);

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
    std::map<std::string, RequestHandler> m_handlers;
    std::function<void(const SipMessage &)> m_strayResponseHandler;
    media::MediaEngine *m_mediaEngine = nullptr;
    std::vector<std::unique_ptr<CallEntry>> m_calls;
    bool m_stoppingCalls = false;
    bool m_hadConnection = false;
};

} // namespace merrow::sip
