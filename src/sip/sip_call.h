#pragma once

#include "media/media_session.h"
#include "core/clock.h"
#include "sip/sip_auth.h"
#include "sip/sip_dialog.h"
#include "sip/sip_sdp.h"
#include "sip/sip_transaction.h"
#include "sip/sip_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace merrow::sip {

class SipUserAgent;
class SipCall;

// How a call is placed or answered.
struct SipCallOptions {
    QStringList extraHeaders;            // "Name: value" lines added to the INVITE or its 200
    media::MediaOptions media;           // STUN servers (the user agent's ICE list when empty), devices
    bool audio = true;
    bool video = false;                  // video is never offered; kept so callers can say so
    int sessionTimersExpires = 120;      // seconds; 0 turns session timers off for this call
};

// The dialog an attended transfer replaces: its Call-ID and tags as the far end of it sees them.
struct SipReplaces {
    QString callId;
    QString toTag;
    QString fromTag;
};

struct SipReferOptions {
    std::optional<SipReplaces> replaces;   // rendered into Refer-To as "?Replaces=..."
    QStringList extraHeaders;              // "Referred-By: <sip:...>" and the like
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
    explicit SipSession(SipCall &call) : m_call(call) {}
    void terminate(const SipTerminateOptions &options = {});
    SipCallDirection direction() const;
    QString callId() const;           // of the initial INVITE
    QString fromTag() const;          // as in the initial INVITE (the caller's tag)
    QString toTag() const;            // as in the initial INVITE's dialog (the callee's tag); empty before one exists
    QString remoteUser() const;
    bool isEstablished() const;
    bool refer(const QString &target, const SipReferOptions &options = {});

private:
    SipCall &m_call;
};

// One call of a user agent. Owned by the user agent; an ended call stays valid for a while
// (late requests of its dialog are still answered) and is then deleted: hold it in a QPointer.
class SipCall : public QObject {
    Q_OBJECT
public:
    ~SipCall() override;

    QString id() const { return m_id; }
    const SipCallState &state() const { return m_state; }   // the last state reported
    SipCallDirection direction() const { return m_outgoing ? SipCallDirection::outgoing : SipCallDirection::incoming; }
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
    bool isOnHold() const { return m_localHold; }
    bool isRemoteHold() const { return m_remoteHold; }
    // Muted and unmuted are reported only when the state changes.
    void mute(bool audio = true, bool video = false);
    void unmute(bool audio = true, bool video = true);
    bool isMuted() const { return m_audioMuted; }
    // Sends a REFER in an established call (false otherwise, and nothing is sent).
    bool refer(const QString &target, const SipReferOptions &options = {});
    // RFC 4733 tones through the media session; false without media or without negotiated DTMF.
    bool sendDtmf(const QString &tones);
    media::MediaSession *media() const { return m_media.get(); }

    bool isEstablished() const { return m_phase == Phase::established; }
    bool isEnded() const { return m_phase == Phase::terminated; }

private:
    friend class SipUserAgent;
    friend class SipSession;
    enum class Phase { calling, early, ringing, answering, waitingAck, established, terminated };

    SipCall(SipUserAgent *ua, bool outgoing, QObject *parent);

    // Outgoing.
    void startOutgoing(const SipUri &target, const SipCallOptions &options);
    QCoro::Task<> makeOffer(QPointer<SipCall> self);
    void sendInvite();
    void handleInviteEvent(const SipClientEvent &event);
    void handle2xx(const SipMessage &response);
    void handleRetransmitted2xx(const SipMessage &response);
    QCoro::Task<> applyAnswer(QPointer<SipCall> self, QString sdp);
    void sendCancel();

    // Incoming.
    void startIncoming(std::shared_ptr<SipServerTransaction> transaction, SipCall *replaced);
    QCoro::Task<> makeAnswer(QPointer<SipCall> self);
    void receiveCancel(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveAck(const SipMessage &ack);

    // In the dialog.
    void receiveRequest(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveReinvite(const std::shared_ptr<SipServerTransaction> &transaction, bool isUpdate);
    void receiveBye(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveRefer(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveNotify(const std::shared_ptr<SipServerTransaction> &transaction);
    void sendReinvite(bool refreshOnly);
    void handleReinviteEvent(const SipClientEvent &event, SipMessage request, bool refreshOnly);
    void sendBye(const SipTerminateOptions &options);
    bool setLocalHold(bool onHold);
    std::string localSdpText(bool bump);
    void transportRestored();

    // Session timers (RFC 4028).
    void addSessionTimerHeaders(SipMessage &request) const;
    void startSessionTimer(const SipMessage &message, bool weAreUac);
    void armSessionTimer();
    void sessionExpired();

    // Helpers.
    void setDialog(SipDialog dialog);
    void addCommonHeaders(SipMessage &message, bool withContact) const;
    bool belongsTo(const SipMessage &message) const;
    void report(SipCallStateKind kind, SipOriginator originator, int status = 0, const QString &reason = {});
    void end(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason);
    void closeMedia();
    void watchMedia();
    void mediaFailed(const QString &reason);
    void fail(const QString &where, const QString &error);

    SipUserAgent *m_ua;
    SipSession m_session{*this};
    bool m_outgoing;
    Phase m_phase;
    QString m_id;
    SipCallState m_state;
    SipCallOptions m_options;
    std::unique_ptr<media::MediaSession> m_media;

    SipMessage m_invite;                                   // the initial INVITE as sent or received
    std::string m_inviteBranch;                            // our INVITE's client transaction
    std::shared_ptr<SipServerTransaction> m_inviteServer;  // the received INVITE's transaction
    std::string m_localTag;                                // our tag as callee
    std::optional<SipDialog> m_dialog;
    std::optional<SipMessage> m_last2xx;                   // to acknowledge a repeated 2xx
    std::optional<SipMessage> m_lastAck;
    SipDigestAuthenticator m_auth;
    QPointer<SipCall> m_replaces;                          // the call an INVITE with Replaces takes over

    std::optional<SdpSession> m_localSdp;
    std::optional<SdpSession> m_remoteSdp;
    std::uint64_t m_sdpVersion = 0;
    bool m_localHold = false;
    bool m_remoteHold = false;
    bool m_audioMuted = false;
    bool m_videoMuted = false;
    bool m_provisional = false;
    bool m_cancelPending = false;
    bool m_reinvitePending = false;
    bool m_reinviteWanted = false;
    std::string m_reinviteBranch;
    std::shared_ptr<SipServerTransaction> m_pendingReinvite;  // a received re-INVITE being answered
    Timer m_glareTimer;

    int m_sessionInterval = 0;   // seconds; 0: no session timer
    int m_minSE = 90;
    bool m_weRefresh = false;
    Timer m_sessionTimer;

    std::function<void(int)> m_referResult;
    std::string m_referBranch;
    bool m_transferred = false;
};

} // namespace merrow::sip
