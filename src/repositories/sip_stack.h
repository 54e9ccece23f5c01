#pragma once

// The SIP stack as the application uses it: the operations the call controller and the user-agent
// set-up rely on, and nothing more. It speaks the SIP library's own value types (sip_types.h,
// sip_settings.h); the real stack (our SIP user agent with WebRTC media) sits behind these
// interfaces in the data providers, and tests put a fake in its place.

#include "sip/sip_settings.h"
#include "sip/sip_types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

// How a call is placed or answered: voice only, DTLS-SRTP keys, session timers.
struct CallOptions {
    QStringList extraHeaders;
    QString sdpSemantics = QStringLiteral("unified-plan");
    QStringList iceServers; // "stun:host:port", in order
    bool audio = true;
    bool video = false;
    bool offerToReceiveAudio = true;
    bool offerToReceiveVideo = false;
    bool dtlsSrtpKeyAgreement = true;
    int sessionTimersExpires = 120; // seconds
};

// The SIP side of a call (its INVITE dialog).
class SipStackSession {
public:
    virtual ~SipStackSession() = default;
    // A "status_code" of 486 refuses an unanswered incoming call with 486 Busy Here; an unanswered
    // outgoing call is cancelled and an established one ended with a BYE.
    virtual void terminate(int statusCode) = 0;
    virtual QString callId() const = 0;  // of the initial request
    virtual QString fromTag() const = 0; // as in the initial request
    virtual QString toTag() const = 0;   // as in the initial request's dialog
    virtual QString remoteUser() const = 0;
    // Sends a REFER in the established session; false when nothing could be sent. `onResult` gets
    // the final status of the REFER (2xx accepted, else the failure; 0 when it got no answer).
    virtual bool refer(const QString &target, const std::optional<sip::SipReplaces> &replaces,
                       const QStringList &extraHeaders, std::function<void(int status)> onResult) = 0;
};

// One call of the stack. The stack deletes its own objects some time after a call ended; this
// handle stays usable and then does nothing.
class SipStackCall {
public:
    virtual ~SipStackCall() = default;
    virtual QString id() const = 0; // may be empty
    virtual sip::SipCallState lastState() const = 0;
    virtual sip::SipCallDirection direction() const = 0;
    virtual QString remoteUser() const = 0;
    virtual QString remoteDisplayName() const = 0;
    virtual void answer(const CallOptions &options) = 0;
    virtual void hangup() = 0;
    virtual void hold() = 0;
    virtual void unhold() = 0;
    virtual void mute(bool audio, bool video) = 0;
    virtual void unmute(bool audio, bool video) = 0;
    // REFER to `target` (a user name or number is completed with our host); the stack ends the
    // call when the far end accepts it. False when nothing could be sent.
    virtual bool refer(const QString &target) = 0;
    // RFC 4733 tones on the call's audio sender, 100 ms each with 70 ms gaps; false without one.
    virtual bool sendDtmf(const QString &tones) = 0;
    virtual SipStackSession &session() = 0;
};

// Receives every event of a stack instance, on the Qt thread, in the SIP library's own types.
class SipStackListener {
public:
    virtual ~SipStackListener() = default;
    virtual void callStateChanged(const std::shared_ptr<SipStackCall> &call, const sip::SipCallState &state) = 0;
    virtual void registrationStateChanged(const sip::SipRegistrationState &state) = 0;
    virtual void transportStateChanged(const sip::SipTransportState &state) = 0;
    // An incoming MESSAGE (already answered), as its text.
    virtual void onNewMessage(const QString &request) = 0;
};

// One instance of the SIP stack: one user agent, started once, stopped once.
class SipStack {
public:
    virtual ~SipStack() = default;
    // Starts the user agent. Failures to create or start it are logged and show up later as
    // transport or registration events; only unusable settings throw.
    virtual void start(const sip::SipUaSettings &settings) = 0;
    // Unregisters, ends the calls and closes the transport. `onStopped` runs once all of that is
    // done (at once when nothing was running); the instance must be kept until then.
    virtual void stop(std::function<void()> onStopped) = 0;
    virtual QString contactUri() const = 0; // empty before start
    virtual bool isConnected() const = 0;
    virtual bool isRegistered() const = 0;
    virtual void addListener(SipStackListener *listener) = 0;
    // Places a voice call; false (nothing placed, the error logged) when the transport is down. The
    // call is reported with the state initiation after this returns.
    virtual bool call(const QString &target, const CallOptions &options) = 0;
};

// Makes a stack instance; `sipLogs` gives it a log writer at debug level.
using SipStackFactory = std::function<std::unique_ptr<SipStack>(bool sipLogs)>;

} // namespace merrow
