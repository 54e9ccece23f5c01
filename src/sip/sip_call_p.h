#pragma once

// A call's internals, shared by the files that each handle one concern of it (sip_call_outgoing,
// sip_call_incoming, sip_call_reinvite, sip_call_transfer, sip_call_session_timer) and by the user
// agent's call routing (sip_user_agent_calls). Private to the SIP library: nothing outside src/sip
// includes it.

#include "core/live_count.h"
#include "sip/sip_auth.h"
#include "sip/sip_call.h"
#include "sip/sip_dialog.h"
#include "sip/sip_sdp.h"
#include "sip/sip_transaction.h"
#include "sip/sip_user_agent_p.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace merrow::sip {

// The shortest session interval we accept (RFC 4028).
inline constexpr int kMinSessionExpires = 90;

// A number at the start of a header value ("90" of "90;x"); nullopt when there is none.
std::optional<int> leadingNumber(std::string_view text);
// Does the message carry an SDP body?
bool isSdp(const SipMessage &message);
// Adds "Name: value" lines (others are skipped).
void addExtraHeaders(SipMessage &message, const QStringList &lines);
// "Session-Expires: 120;refresher=uac": the interval and the refresher ("" when not given).
std::optional<std::pair<int, std::string>> sessionExpires(const SipMessage &message);
// The media engine's offer, or its answer to `remoteOffer` when one is given, read as SDP; the error
// text when there is none.
QCoro::Task<std::pair<std::optional<SdpSession>, QString>> localDescription(media::MediaSession *media,
                                                                            std::optional<QString> remoteOffer);
// The dialog a received Replaces header names, its tags as we know them: "call-id;to-tag=ours;from-tag=theirs".
struct SipReplacesTarget {
    std::string callId;
    std::string toTag;
    std::string fromTag;
};
// Nullopt without both tags.
std::optional<SipReplacesTarget> parseReplaces(std::string_view value);

class SipCallPrivate {
public:
    SipCallPrivate(SipUserAgentPrivate &ua, SipCallDirection direction);
    ~SipCallPrivate();
    SipCallPrivate(const SipCallPrivate &) = delete;
    SipCallPrivate &operator=(const SipCallPrivate &) = delete;
    // Called once by the public object that owns this one.
    void attach(SipCall &call) { m_call = &call; }

    // ---- the call's operations (SipCall and SipSession forward to these) ----
    SipCall &call() const { return *m_call; }
    const QString &id() const { return m_id; }
    const SipCallState &state() const { return m_state; }
    SipCallDirection direction() const { return m_direction; }
    bool isOutgoing() const { return m_direction == SipCallDirection::outgoing; }
    QString remoteUser() const;
    QString remoteDisplayName() const;
    QString callId() const;
    QString fromTag() const;
    QString toTag() const;
    const SipCallOptions &options() const { return m_options; }
    bool answer(const SipCallOptions &options);
    void terminate(const SipTerminateOptions &options);
    bool setLocalHold(bool onHold);
    bool isOnHold() const { return m_localHold; }
    bool isRemoteHold() const { return m_remoteHold; }
    void mute(bool audio, bool video);
    void unmute(bool audio, bool video);
    bool isMuted() const { return m_audioMuted; }
    bool refer(const QString &target, const SipReferOptions &options);
    bool sendDtmf(const QString &tones);
    media::MediaSession *media() const { return m_media.get(); }
    bool isEstablished() const { return m_phase == Phase::established; }
    bool isEnded() const { return m_phase == Phase::terminated; }

    // ---- what the user agent's call routing calls ----
    void startOutgoing(const SipUri &target, const SipCallOptions &options);
    // `replaced`: the established call an INVITE with Replaces takes over (answered at once).
    void startIncoming(std::shared_ptr<SipServerTransaction> transaction, SipCallPrivate *replaced);
    // Is this the dialog of `message` (a request or response in it)?
    bool belongsTo(const SipMessage &message) const;
    // Is `invite` a repeat of the INVITE that made this incoming call?
    bool isInviteRepeat(const SipMessage &invite) const;
    // Does `cancel` cancel this call's INVITE, still unanswered?
    bool isCancelledBy(const SipMessage &cancel) const;
    // Is this call the established dialog a Replaces header names?
    bool isReplacedBy(const SipReplacesTarget &target) const;
    // Is `response` (a 2xx to an INVITE) meant for this call: to its INVITE or in its dialog?
    bool ownsInviteResponse(const SipMessage &response) const;
    void receiveAck(const SipMessage &ack);
    void receiveCancel(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveRequest(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveRepeated2xx(const SipMessage &response);
    void transportRestored();

private:
    enum class Phase { calling, early, ringing, answering, waitingAck, established, terminated };

    // A callback that runs a member handler while the call lives, logging any exception under
    // `label`. `bound` arguments come first, the caller's after them.
    template <typename Method, typename... Bound>
    auto handler(const char *label, Method method, Bound... bound)
    {
        return [alive = QPointer<SipCall>(m_call), this, label, method, bound...](auto &&...args) {
            if (alive)
                m_ua.log().guarded(label, [&] { (this->*method)(bound..., args...); });
        };
    }
    QPointer<SipCall> alive() const { return QPointer<SipCall>(m_call); }

    // Outgoing (sip_call_outgoing.cpp).
    void announceOutgoing();
    QCoro::Task<> makeOffer(QPointer<SipCall> alive);
    void sendInvite();
    void handleInviteEvent(const SipClientEvent &event);
    bool retryInvite(const SipMessage &response);
    void handle2xx(const SipMessage &response);
    // An 18x with SDP: the far end's early media (ringback, announcements) plays before the answer.
    QCoro::Task<> applyEarlyAnswer(QPointer<SipCall> alive, QString sdp);
    QCoro::Task<> applyAnswer(QPointer<SipCall> alive, QString sdp);
    // The far end's answer as our media engine reads it.
    QString answerForMedia(const SdpSession &answer) const;
    // Our description takes the DTLS role the far end's answer left us.
    void settleRoles();
    void sendCancel();

    // Incoming (sip_call_incoming.cpp).
    QCoro::Task<> makeAnswer(QPointer<SipCall> alive);
    void answerNotAcknowledged();

    // In the dialog (sip_call.cpp, sip_call_reinvite.cpp, sip_call_transfer.cpp).
    void receiveReinvite(const std::shared_ptr<SipServerTransaction> &transaction, bool isUpdate);
    void reinviteNotAcknowledged();
    // Does a new offer keep the far end's ICE credentials and DTLS certificate?
    bool keepsTransport(const SdpSession &offer) const;
    void receiveBye(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveRefer(const std::shared_ptr<SipServerTransaction> &transaction);
    void receiveNotify(const std::shared_ptr<SipServerTransaction> &transaction);
    void handleReferEvent(const SipClientEvent &event);
    void sendReinvite(bool refreshOnly);
    void handleReinviteEvent(const SipMessage &request, bool refreshOnly, const SipClientEvent &event);
    void sendBye(const SipTerminateOptions &options);
    // A BYE now, or, while our 200 waits for its ACK, once the ACK came or the 200's repeats ended.
    void sendByeOnceAcknowledged(const SipTerminateOptions &options);
    std::string localSdpText(bool bump);

    // Session timers, RFC 4028 (sip_call_session_timer.cpp).
    void addSessionTimerHeaders(SipMessage &message) const;
    void startSessionTimer(const SipMessage &message, bool weAreUac);
    void armSessionTimer();
    void sessionTimerFired();
    void sessionExpired();
    // A 422's Min-SE above ours (up to an hour) becomes ours; false when it gives none.
    bool raiseMinSE(const SipMessage &response);

    // Common (sip_call.cpp).
    void setDialog(SipDialog dialog);
    void addCommonHeaders(SipMessage &message, bool withContact) const;
    // Acknowledges a 2xx to an INVITE of ours (CSeq `cseq`) in `dialog`.
    SipMessage sendAck(SipDialog &dialog, std::uint32_t cseq);
    void report(SipCallStateKind kind, SipOriginator originator, int status = 0, const QString &reason = {});
    void end(SipCallStateKind kind, SipOriginator originator, int status, const QString &reason);
    void closeMedia();
    void watchMedia();
    void mediaFailed(const QString &reason);
    void fail(const QString &where, const QString &error);

    SipUserAgentPrivate &m_ua;
    SipCall *m_call = nullptr;
    SipCallDirection m_direction;
    Phase m_phase;
    QString m_id;
    SipCallState m_state;
    SipCallOptions m_options;
    std::unique_ptr<media::MediaSession> m_media;

    SipMessage m_invite;                                  // the initial INVITE as sent or received
    std::string m_inviteBranch;                           // our INVITE's client transaction
    std::shared_ptr<SipServerTransaction> m_inviteServer; // the received INVITE's transaction
    std::string m_localTag;                               // our tag as callee
    std::optional<SipDialog> m_dialog;
    std::optional<SipMessage> m_lastAck;              // to acknowledge a repeated 2xx
    std::optional<SipTerminateOptions> m_byeAfterAck; // a hang-up while our 200 waited for its ACK
    SipDigestAuthenticator m_auth;
    QPointer<SipCall> m_replaces; // the call an INVITE with Replaces takes over

    std::optional<SdpSession> m_localSdp;
    std::optional<SdpSession> m_remoteSdp;
    // The answer of an 18x: only the first one is tried; a 200 then carries the same description.
    enum class EarlyAnswer { none, applying, applied, failed };
    EarlyAnswer m_earlyAnswer = EarlyAnswer::none;
    std::optional<QString> m_answerAfterEarly; // a 200's SDP that came while the early one was applied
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
    std::shared_ptr<SipServerTransaction> m_pendingReinvite; // a received re-INVITE being answered
    Timer m_glareTimer;

    int m_sessionInterval = 0; // seconds; 0: no session timer
    int m_minSE = kMinSessionExpires;
    bool m_weRefresh = false;
    int m_refreshRetries = 0; // refreshes put off by a 500 with Retry-After, since the last 2xx
    Timer m_sessionTimer;

    std::function<void(int)> m_referResult;
    std::string m_referBranch;
    bool m_transferred = false;

    LiveCount<SipCall> m_live;
};

} // namespace merrow::sip
