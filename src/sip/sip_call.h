#pragma once

#include "media/media_session.h"
#include "sip/sip_types.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace merrow::sip {

class SipCall;
class SipCallPrivate;

// How a call is placed or answered.
struct SipCallOptions {
    QStringList extraHeaders;  // "Name: value" lines added to the INVITE or its 200
    media::MediaOptions media; // STUN servers (the user agent's ICE list when empty), devices
    bool audio = true;
    bool video = false;             // video is never offered; kept so callers can say so
    int sessionTimersExpires = 120; // seconds; 0 turns session timers off for this call
};

struct SipReferOptions {
    std::optional<SipReplaces> replaces; // rendered into Refer-To as "?Replaces=..."
    QStringList extraHeaders;            // "Referred-By: <sip:...>" and the like
    // The answer to the REFER: a 2xx status when the far end accepted it (the call then ends),
    // else the failure status (0 when it could not be sent).
    std::function<void(int status)> onResult;
};

struct SipTerminateOptions {
    // For a ringing incoming call: the final response (480 when not given). For an outgoing call
    // that is not answered yet it means CANCEL, for an established one BYE, whatever the value.
    int statusCode = 0;
    QString reasonPhrase;
    QStringList extraHeaders;
};

// The SIP side of a call: the INVITE dialog with its identifiers.
class SipSession {
public:
    // Made by its call (the argument's type is private to the SIP library).
    explicit SipSession(SipCallPrivate &call) : m_call(call) {}
    void terminate(const SipTerminateOptions &options = {});
    SipCallDirection direction() const;
    QString callId() const;  // of the initial INVITE
    QString fromTag() const; // as in the initial INVITE (the caller's tag)
    QString toTag() const;   // as in the initial INVITE's dialog (the callee's tag); empty before one exists
    QString remoteUser() const;
    bool isEstablished() const;
    bool refer(const QString &target, const SipReferOptions &options = {});

private:
    SipCallPrivate &m_call;
};

// One call of a user agent, owned by it. An ended call stays valid for 64*T1 (32 s with the standard
// timer values, counted on the agent's timers) so that late requests of its dialog (a NOTIFY after a
// transfer, a repeated BYE) are still answered; then it is deleted, and with its user agent at the
// latest. Hold it in a QPointer, which reads null from then on.
class SipCall : public QObject {
    Q_OBJECT
public:
    // Made by the user agent (the argument's type is private to the SIP library).
    explicit SipCall(std::unique_ptr<SipCallPrivate> call);
    ~SipCall() override;

    QString id() const;
    const SipCallState &state() const; // the last state reported
    SipCallDirection direction() const;
    QString remoteUser() const;
    QString remoteDisplayName() const;
    SipSession &session() { return m_session; }

    // Answers a ringing incoming call; false when there is nothing to answer.
    bool answer(const SipCallOptions &options = {});
    // Ends the call the way its phase needs (BYE, CANCEL or a 480).
    void hangup() { terminate({}); }
    void terminate(const SipTerminateOptions &options);
    // Holding needs an established call; holding a held call or unholding one that is not held does nothing.
    bool hold();
    bool unhold();
    bool isOnHold() const;
    bool isRemoteHold() const;
    // Muted and unmuted are reported only when the state changes.
    void mute(bool audio = true, bool video = false);
    void unmute(bool audio = true, bool video = true);
    bool isMuted() const;
    // Sends a REFER in an established call (false otherwise, and nothing is sent).
    bool refer(const QString &target, const SipReferOptions &options = {});
    // RFC 4733 tones through the media session; false without media or without negotiated DTMF.
    bool sendDtmf(const QString &tones);
    media::MediaSession *media() const;

    bool isEstablished() const;
    bool isEnded() const;

    // Calls of every user agent in the process not deleted yet, ended ones lingering included
    // (leak checks).
    static int liveCount();

private:
    std::unique_ptr<SipCallPrivate> d;
    SipSession m_session;
};

} // namespace merrow::sip
