#pragma once

#include "core/clock.h"
#include "sip/sip_call.h"
#include "sip/sip_log.h"
#include "sip/sip_message.h"
#include "sip/sip_settings.h"
#include "sip/sip_transaction.h"
#include "sip/sip_types.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace merrow::sip {

class SipTransport;
class SipUserAgentPrivate;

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

// The SIP user agent: one WebSocket transport, its transactions, the registration and the calls.
//
// Replacing an agent (new settings, a restart): stop the old one and start a new one at once; keep
// the old one until stopped() and delete it then (deleteLater(), or delete in the slot). The new one
// of the same account registers once the old one's unREGISTER is done: with the same Contact, the
// registrar would take that unREGISTER as removing the new registration. Never delete an agent
// inside one of its listener callbacks: the agent is still at work below them.
class SipUserAgent : public QObject {
    Q_OBJECT
public:
    // Every wait of the stack goes through `time` (tests give virtual timers). Throws
    // std::invalid_argument without timers.
    explicit SipUserAgent(TimeSource time, SipLogWriter logWriter = {}, QObject *parent = nullptr);
    ~SipUserAgent() override;

    // The logging threshold of every user agent in the process (error by default).
    static void setLogThreshold(SipLogLevel level) { SipLog::setThreshold(level); }

    // Connects and (when asked) registers. A running user agent is torn down first (nothing is sent;
    // a stopped() still due is not emitted). Throws SipSettingsError.
    void start(const SipUaSettings &settings);
    // Ends every call (BYE, CANCEL or a final response), unregisters (bounded wait) and closes the
    // transport, whose disconnected state with "close by local" is the listeners' last report.
    // stopped() follows, on a later turn of the event loop, also when there was nothing to stop. Calling
    // it again while it runs changes nothing.
    void stop();

    bool isStarted() const;
    bool isConnected() const;
    bool isRegistered() const;
    const SipUaSettings &settings() const;
    QString contactUri() const { return settings().contactUri; }

    // The media engine every call makes its media session with. Not owned; it must outlive the
    // user agent. Without one no call is placed and incoming calls are refused (503).
    void setMediaEngine(media::MediaEngine *engine);
    // Places a voice call to a SIP URI, a user name or a number (completed with our host and port).
    // Gives null, placing nothing, when the transport is down. The call is reported (initiation)
    // after this returns.
    SipCall *call(const QString &target, const SipCallOptions &options = {});
    // The calls that have not ended, oldest first.
    std::vector<SipCall *> calls() const;
    // The URI a call to `target` goes to: a bare user name or number is completed with the host and
    // port of our SIP URI. Nullopt when it is not usable (or before start()).
    std::optional<SipUri> targetUri(const QString &target) const;

    // `owner`, when given, ties the listener to that object's lifetime.
    void addListener(SipUaListener *listener, QObject *owner = nullptr);
    void removeListener(SipUaListener *listener);

    // The lower layers, for requests outside calls (a MESSAGE) and for watching the connection.
    // Null before start(). A request outside any dialog from our URI to `target`, with From tag,
    // Call-ID, CSeq 1, Max-Forwards and User-Agent, goes out through transactions().
    SipMessage newRequest(std::string_view method, const SipUri &target) const;
    SipTransactionLayer *transactions() const;
    SipTransport *transport() const;

Q_SIGNALS:
    // stop() has finished: the unREGISTER is answered or given up and the connection is closed.
    // Emitted once per stop(), from the event loop, with nothing of the agent's own work below it.
    void stopped();

private:
    std::unique_ptr<SipUserAgentPrivate> d;
};

} // namespace merrow::sip
