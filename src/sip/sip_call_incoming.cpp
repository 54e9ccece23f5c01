// An incoming call: ringing, the answer and its ACK, CANCEL.

#include "sip/sip_call_p.h"

namespace merrow::sip {

namespace {

// A response that makes the dialog carries the request's Record-Route (RFC 3261 12.1.1).
SipMessage dialogResponse(const SipMessage &request, int status, const std::string &toTag)
{
    SipMessage response = makeResponseTo(request, status, {}, toTag);
    for (const auto &h : request.headers())
        if (h.id == SipHeaderId::recordRoute)
            response.addHeader(h.name, h.value);
    return response;
}

} // namespace

// Everything up to the 180 happens before the first report, so a listener that answers or hangs up
// inside it finds the dialog and the parsed offer in place. With `replaced` the call then goes
// straight on to answer().
void SipCallPrivate::startIncoming(std::shared_ptr<SipServerTransaction> transaction, SipCallPrivate *replaced)
{
    m_inviteServer = std::move(transaction);
    m_invite = m_inviteServer->request();
    if (replaced)
        m_replaces = &replaced->call();
    // Chosen once per call: the 180, the 200 and any 487 or 488 carry this tag, so the caller sees
    // them all as one dialog.
    m_localTag = sipRandomToken(10);
    auto from = m_invite.from();
    // The Call-ID with the caller's tag appended: "abc" and tag "77" give "abc77"; without a tag
    // the Call-ID stands alone.
    m_id = fromStd(m_invite.callId()) + fromStd(from ? from->tag() : std::string());
    setDialog(*SipDialog::fromUasRequest(m_invite, m_localTag, toStd(m_ua.settings().contactUri)));
    m_remoteSdp = SdpSession::parse(m_invite.body());

    m_inviteServer->respond(100);
    SipMessage ringing = dialogResponse(m_invite, 180, m_localTag);
    addCommonHeaders(ringing, true);
    m_inviteServer->respond(ringing);

    // Listeners run inside report() and may delete either call, so both are watched. The raw
    // `replaced` is used afterwards only if its QPointer still holds.
    const QPointer<SipCall> call = alive();
    const QPointer<SipCall> replacedCall = m_replaces;
    report(SipCallStateKind::initiation, SipOriginator::remote);
    // The replaced call's media settings carry over to the call that takes its place.
    if (call && replacedCall && m_phase == Phase::ringing)
        answer(replaced->options());
}

bool SipCallPrivate::answer(const SipCallOptions &options)
{
    if (isOutgoing() || m_phase != Phase::ringing)
        return false;
    m_ua.log().d(QStringLiteral("SipCall:answer"));
    m_options = options;
    // Leaving ringing first makes a second answer() return false. The true returned below means
    // only that answering has begun; a later failure is reported as a failed state.
    m_phase = Phase::answering;
    // The media is made with the options the call is answered with (devices, test source).
    m_media = m_ua.createMedia(options);
    watchMedia();
    makeAnswer(alive());
    return true;
}

QCoro::Task<> SipCallPrivate::makeAnswer(QPointer<SipCall> call)
{
    const QString offer = m_remoteSdp ? fromStd(forMediaEngine(*m_remoteSdp, nullptr).toString()) : QString();
    auto [sdp, error] = co_await localDescription(m_media.get(), offer);
    // A CANCEL, a hang-up or deletion may have come while the media engine worked. `call` is
    // tested first because m_phase is gone with the call.
    if (!call || m_phase != Phase::answering)
        co_return;
    // The media engine answered the offer as it reads it; the far end gets an answer to its own.
    if (sdp && m_remoteSdp) {
        sdp = answerTo(*m_remoteSdp, *sdp, SdpDirection::sendrecv);
        if (!sdp)
            error = QStringLiteral("no audio to answer with");
    }
    if (!sdp) {
        fail(QStringLiteral("makeAnswer"), error);
        m_inviteServer->respond(488, {}, m_localTag);
        end(SipCallStateKind::failed, SipOriginator::local, 488, QStringLiteral("Bad Media Description"));
        co_return;
    }
    m_localSdp = std::move(*sdp);
    settleDescription(*m_localSdp, m_localSdp->setup(*m_localSdp->audio()));
    // The engine's own version number is the starting point of our count; an origin version of "2"
    // gives 2.
    m_sdpVersion = std::strtoull(m_localSdp->originVersion().c_str(), nullptr, 10);

    SipMessage ok = dialogResponse(m_invite, 200, m_localTag);
    addCommonHeaders(ok, true);
    // The timer is settled from the INVITE before the headers are written, since
    // addSessionTimerHeaders gets only the message and must take the rest from members. False: the
    // far end is the UAC here.
    startSessionTimer(m_invite, false);
    addSessionTimerHeaders(ok);
    addExtraHeaders(ok, m_options.extraHeaders);
    ok.setBody(m_localSdp->toString(), "application/sdp");
    m_phase = Phase::waitingAck;
    // A 2xx is repeated by send2xxUntilAck, not by the INVITE's transaction. With the pointer
    // empty, isCancelledBy no longer matches, so a late CANCEL cannot touch an answered call.
    m_inviteServer.reset();
    m_ua.transactions()->send2xxUntilAck(ok, handler("SipCall:noAck", &SipCallPrivate::answerNotAcknowledged));
    report(SipCallStateKind::accepted, SipOriginator::local, 200, QStringLiteral("OK"));
}

// Runs when the 200's repeats end without an ACK. The exchange here and in receiveAck empties
// m_byeAfterAck, so an owed BYE goes out once, whichever comes first.
void SipCallPrivate::answerNotAcknowledged()
{
    if (auto owed = std::exchange(m_byeAfterAck, std::nullopt)) {
        sendBye(*owed);
        return;
    }
    if (m_phase != Phase::waitingAck)
        return;
    sendBye({});
    end(SipCallStateKind::ended, SipOriginator::local, 408, QStringLiteral("No ACK"));
}

void SipCallPrivate::receiveAck(const SipMessage &ack)
{
    auto cseq = ack.cseq();
    if (!cseq)
        return;
    // While a re-INVITE waits, every ACK stops here, matching or not. An ACK has the CSeq number
    // of its INVITE: a re-INVITE numbered 3 is settled by ACK 3, not by a late ACK 2.
    if (m_pendingReinvite) {
        auto reinvite = m_pendingReinvite->request().cseq();
        if (reinvite && reinvite->number == cseq->number)
            m_pendingReinvite.reset();
        return;
    }
    auto inviteCseq = m_invite.cseq();
    if (!inviteCseq || cseq->number != inviteCseq->number)
        return;
    if (auto owed = std::exchange(m_byeAfterAck, std::nullopt)) {
        sendBye(*owed); // the call was hung up while its 200 waited for this ACK
        return;
    }
    // A repeated ACK finds the call established already, so confirmed is not reported twice.
    if (m_phase != Phase::waitingAck)
        return;
    m_phase = Phase::established;
    const QPointer<SipCall> call = alive();
    report(SipCallStateKind::confirmed, SipOriginator::remote);
    // The replaced call is hung up only now, with the new one confirmed, so a takeover that fails
    // earlier leaves the old call up.
    if (call && m_replaces && !m_replaces->isEnded())
        m_replaces->terminate({});
}

bool SipCallPrivate::isInviteRepeat(const SipMessage &invite) const
{
    auto from = invite.from();
    auto ours = m_invite.from();
    return !isOutgoing() && m_invite.callId() == invite.callId() && from && ours && ours->tag() == from->tag();
}

bool SipCallPrivate::isCancelledBy(const SipMessage &cancel) const
{
    if (isOutgoing() || !m_inviteServer || m_invite.callId() != cancel.callId())
        return false;
    auto via = cancel.topVia();
    auto inviteVia = m_invite.topVia();
    // A CANCEL carries the same top Via branch as the INVITE it cancels (RFC 3261 9.1); the
    // Call-ID alone would not tell two INVITEs of one dialog apart.
    return via && inviteVia && via->branch() == inviteVia->branch();
}

void SipCallPrivate::receiveCancel(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // The CANCEL is a transaction of its own and gets its 200 in any phase; the INVITE gets a
    // separate 487 below. If makeAnswer is still suspended, its phase check stops it when it
    // resumes.
    transaction->respond(200);
    if (m_phase != Phase::ringing && m_phase != Phase::answering)
        return;
    if (m_inviteServer)
        m_inviteServer->respond(487, {}, m_localTag);
    end(SipCallStateKind::failed, SipOriginator::remote, 487, QStringLiteral("Canceled"));
}

} // namespace merrow::sip
