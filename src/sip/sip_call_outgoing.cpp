// An outgoing call: the offer, the INVITE and its answers, CANCEL.

#include "sip/sip_call_p.h"
#include "sip/sip_transport.h"

namespace merrow::sip {

// Only prepares the call; nothing is sent here. The queued announceOutgoing reports it, makeOffer
// waits for the media engine's offer, and sendInvite sends that.
void SipCallPrivate::startOutgoing(const SipUri &target, const SipCallOptions &options)
{
    m_options = options;
    m_invite = m_ua.newRequest("INVITE", target);
    m_id = fromStd(m_invite.callId()) + fromStd(m_invite.from()->tag());
    m_media = m_ua.createMedia(options);
    watchMedia();
    // The call is reported once call() has returned to its caller.
    QMetaObject::invokeMethod(m_call, handler("SipCall:start", &SipCallPrivate::announceOutgoing),
                              Qt::QueuedConnection);
}

void SipCallPrivate::announceOutgoing()
{
    // The caller may have hung up between call() returning and this queued step.
    if (m_phase == Phase::terminated)
        return;
    const QPointer<SipCall> call = alive();
    report(SipCallStateKind::initiation, SipOriginator::local);
    if (call && m_phase != Phase::terminated)
        makeOffer(call);
}

QCoro::Task<> SipCallPrivate::makeOffer(QPointer<SipCall> call)
{
    // Without a remote offer the engine is asked for an offer of its own, where makeAnswer asks
    // for an answer.
    auto [sdp, error] = co_await localDescription(m_media.get(), std::nullopt);
    if (!call || m_phase == Phase::terminated)
        co_return;
    if (!sdp) {
        fail(QStringLiteral("makeOffer"), error);
        end(SipCallStateKind::failed, SipOriginator::local, 0, QStringLiteral("WebRTC Error"));
        co_return;
    }
    m_localSdp = std::move(*sdp);
    m_sdpVersion = std::strtoull(m_localSdp->originVersion().c_str(), nullptr, 10);
    // This runs in a resumed coroutine that nobody awaits, so an exception is logged here instead
    // of vanishing with the task.
    m_ua.log().guarded("SipCall:sendInvite", [&] { sendInvite(); });
}

// Serves the first INVITE and each retry. m_invite holds the one last sent, so what must differ in
// the next is removed and written anew, while the body is kept.
void SipCallPrivate::sendInvite()
{
    if (!m_ua.transactions()) {
        end(SipCallStateKind::failed, SipOriginator::local, 0, QStringLiteral("Connection Error"));
        return;
    }
    SipMessage request = m_invite;
    // A resend is a new client transaction and needs a branch of its own, so any Via kept from the
    // last one goes.
    request.removeHeader(SipHeaderId::via);
    addCommonHeaders(request, true);
    request.removeHeader(SipHeaderId::sessionExpires);
    request.removeHeader(SipHeaderId::minSE);
    if (m_options.sessionTimersExpires > 0) {
        // The interval never goes below the minimum in force: 120 asked with a minimum of 90 sends
        // 120, but after a 422 raised the minimum to 1800 it sends 1800, with a Min-SE to match.
        request.addHeader("Session-Expires", std::to_string(std::max(m_options.sessionTimersExpires, m_minSE)));
        if (m_minSE > kMinSessionExpires)
            request.addHeader("Min-SE", std::to_string(m_minSE));
    }
    // A Content-Type means this is a retry: the copy already holds the offer and the extra
    // headers, and adding them again would double the headers.
    if (m_invite.header(SipHeaderId::contentType).empty()) {
        addExtraHeaders(request, m_options.extraHeaders);
        request.setBody(localSdpText(false), "application/sdp");
    }
    if (m_auth.hasChallenge())
        m_auth.authorize(request);
    // Kept as sent, because the retry's CSeq, the dialog made from a 2xx and the number of its ACK
    // are all read from here. The branch changes with each resend, so a CANCEL names the latest
    // transaction.
    m_invite = request;
    m_inviteBranch = m_ua.transactions()->sendRequest(
        request, handler("SipCall:inviteResponse", &SipCallPrivate::handleInviteEvent));
}

void SipCallPrivate::handleInviteEvent(const SipClientEvent &event)
{
    const int status = event.status;
    // No response means a timeout (408) or a transport failure. It ends the call only while the
    // INVITE is still open; an established or ended call ignores it.
    if (!event.response) {
        if (m_phase == Phase::calling || m_phase == Phase::early)
            end(SipCallStateKind::failed, SipOriginator::local, status,
                status == 408 ? QStringLiteral("Request Timeout") : QStringLiteral("Connection Error"));
        return;
    }
    const SipMessage &response = *event.response;
    if (status < 200) {
        if (status == 100)
            return;
        const bool first = !m_provisional;
        m_provisional = true;
        // The call was hung up before the far end had rung. The first provisional response
        // releases the CANCEL; later ones are swallowed, so it is sent once and no progress is
        // reported.
        if (m_cancelPending) {
            if (first)
                sendCancel();
            return;
        }
        if (m_phase == Phase::terminated)
            return;
        m_phase = Phase::early;
        const QPointer<SipCall> call = alive();
        report(SipCallStateKind::progress, SipOriginator::remote, status, fromStd(response.reason()));
        // The early answer is tried once: after the first attempt the state is no longer none,
        // even if it failed. The phase is checked again because a listener may have hung up during
        // the report.
        if (call && m_phase == Phase::early && m_earlyAnswer == EarlyAnswer::none && isSdp(response)
            && !response.body().empty())
            applyEarlyAnswer(call, fromStd(response.body()));
        return;
    }
    // Handled before the test for an ended call, since a 2xx must be acknowledged and its dialog
    // closed even after a hang-up.
    if (status < 300) {
        handle2xx(response);
        return;
    }
    if (m_phase == Phase::terminated)
        return; // cancelled: the 487 was acknowledged by the transaction
    if (!retryInvite(response))
        end(SipCallStateKind::failed, SipOriginator::remote, status, fromStd(response.reason()));
}

// A challenge we can answer, or a 422 asking for a longer session interval: the INVITE goes again
// with the next CSeq. False when the refusal stands.
bool SipCallPrivate::retryInvite(const SipMessage &response)
{
    const int status = response.status();
    // A 422 is retried only if we asked for a session timer and its Min-SE raises ours.
    const bool retry = ((status == 401 || status == 407) && m_auth.takeChallenge(response))
        || (status == 422 && m_options.sessionTimersExpires > 0 && raiseMinSE(response));
    if (!retry)
        return false;
    auto cseq = m_invite.cseq();
    // CSeq "1 INVITE" becomes "2 INVITE"; 2 is also used when the old one cannot be read.
    m_invite.setHeader(SipHeaderId::cseq, std::to_string(cseq ? cseq->number + 1 : 2) + " INVITE");
    // The new transaction has had no provisional response yet, so a CANCEL has to wait for one
    // again.
    m_provisional = false;
    sendInvite();
    return true;
}

void SipCallPrivate::handle2xx(const SipMessage &response)
{
    auto dialog = SipDialog::fromUacResponse(m_invite, response);
    // Without a dialog there is no address or tag for an ACK or a BYE, so the call can only be
    // reported as failed.
    if (!dialog) {
        fail(QStringLiteral("handle2xx"), QStringLiteral("a 2xx without Contact or tags"));
        if (m_phase != Phase::terminated)
            end(SipCallStateKind::failed, SipOriginator::remote, response.status(), QStringLiteral("Bad Response"));
        return;
    }
    auto cseq = m_invite.cseq();
    // The ACK goes first, whatever becomes of the call, as the far end repeats its 2xx until it
    // has one. It is kept for receiveRepeated2xx and bears the INVITE's CSeq number.
    m_lastAck = sendAck(*dialog, cseq ? cseq->number : 1);
    setDialog(std::move(*dialog));
    if (m_phase == Phase::terminated) {
        // The 200 crossed our CANCEL (or we hung up meanwhile): acknowledge it, then end it.
        sendBye({});
        return;
    }
    m_phase = Phase::established;
    startSessionTimer(response, true);
    // The phase is established already, but accepted and confirmed are reported only once the
    // media has taken the answer.
    applyAnswer(alive(), fromStd(response.body()));
}

QCoro::Task<> SipCallPrivate::applyEarlyAnswer(QPointer<SipCall> call, QString sdp)
{
    const QByteArray text = sdp.toUtf8();
    auto parsed = SdpSession::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QString error;
    if (!parsed || !parsed->audio()) {
        error = QStringLiteral("no usable SDP in the provisional response");
    } else {
        // Set before suspending, so that a 200 arriving meanwhile is parked in m_answerAfterEarly
        // by applyAnswer.
        m_earlyAnswer = EarlyAnswer::applying;
        try {
            if (!m_media)
                throw std::runtime_error("no media session");
            co_await m_media->setRemoteAnswer(answerForMedia(*parsed));
        } catch (const std::exception &e) {
            // Errors are only noted down here: no member may be touched after the wait until
            // `call` has been checked.
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
    }
    if (!call)
        co_return;
    if (error.isEmpty()) {
        m_earlyAnswer = EarlyAnswer::applied;
        m_remoteSdp = std::move(*parsed);
        settleRoles();
    } else {
        // Not fatal: without early media the far end is silent until the 200 brings its answer.
        m_ua.log().w(QStringLiteral("SipCall:applyEarlyAnswer: ") + error);
        // With failed, applyAnswer treats the 200's SDP as the first answer and hands it to the
        // media engine.
        m_earlyAnswer = EarlyAnswer::failed;
    }
    // A parked 200 is taken up whether the early answer worked or not; otherwise the call would
    // never be reported as accepted.
    if (auto answer = std::exchange(m_answerAfterEarly, std::nullopt); answer && m_phase != Phase::terminated)
        applyAnswer(call, *answer);
}

QCoro::Task<> SipCallPrivate::applyAnswer(QPointer<SipCall> call, QString sdp)
{
    if (m_earlyAnswer == EarlyAnswer::applying) {
        m_answerAfterEarly = std::move(sdp); // taken up once the early answer is in place
        co_return;
    }
    const QByteArray text = sdp.toUtf8();
    auto parsed = SdpSession::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QString error;
    // With an early answer of session 5, version 1 in place, a 200 with the same pair or no body
    // passes silently, while version 2 is only logged. In neither case does the engine get a
    // second answer.
    if (m_earlyAnswer == EarlyAnswer::applied) {
        // The media already runs on the early answer; a 200 repeats it (RFC 3261 13.2.1). Another
        // description would need a new offer/answer round, which is not done here.
        if (!sdp.isEmpty()
            && (!parsed || parsed->originSessionId() != m_remoteSdp->originSessionId()
                || parsed->originVersion() != m_remoteSdp->originVersion()))
            m_ua.log().w(QStringLiteral("SipCall:applyAnswer: the answer of the 200 differs from the early one; "
                                        "the early one stays"));
    } else if (!parsed || !parsed->audio()) {
        error = QStringLiteral("no usable SDP answer");
    } else {
        m_remoteSdp = *parsed;
        try {
            if (!m_media)
                throw std::runtime_error("no media session");
            co_await m_media->setRemoteAnswer(answerForMedia(*parsed));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
    }
    if (!call || m_phase == Phase::terminated)
        co_return;
    // The 200 was acknowledged before its answer was tried, so the call can only be left with a
    // BYE. The 488 is the status reported to our side, not a response sent.
    if (!error.isEmpty()) {
        fail(QStringLiteral("applyAnswer"), error);
        sendBye({});
        end(SipCallStateKind::failed, SipOriginator::local, 488, QStringLiteral("Bad Media Description"));
        co_return;
    }
    // Done before the reports, so that a listener that puts the call on hold at once sends a
    // description with the settled DTLS role.
    settleRoles();
    report(SipCallStateKind::accepted, SipOriginator::remote, 200, QStringLiteral("OK"));
    if (call && m_phase != Phase::terminated)
        report(SipCallStateKind::confirmed, SipOriginator::local);
}

QString SipCallPrivate::answerForMedia(const SdpSession &answer) const
{
    // Our own description goes along as the counterpart the answer is read against; makeAnswer
    // passes none, as a received offer has no counterpart yet.
    return fromStd(forMediaEngine(answer, m_localSdp ? &*m_localSdp : nullptr).toString());
}

void SipCallPrivate::settleRoles()
{
    // Our offer left the DTLS role to the far end; from now on our descriptions state the one it gave us.
    if (m_localSdp && m_remoteSdp && m_remoteSdp->audio())
        settleDescription(*m_localSdp, ourSetupAgainst(m_remoteSdp->setup(*m_remoteSdp->audio())));
}

bool SipCallPrivate::ownsInviteResponse(const SipMessage &response) const
{
    // For an outgoing call the Call-ID is enough: a 2xx from another fork has a To tag our dialog
    // doesn't know, yet receiveRepeated2xx must see it.
    return (isOutgoing() && m_invite.callId() == response.callId()) || belongsTo(response);
}

void SipCallPrivate::receiveRepeated2xx(const SipMessage &response)
{
    auto cseq = response.cseq();
    auto to = response.to();
    if (!cseq || !to)
        return;
    // The same To tag means our own dialog. The kept ACK answers only the 2xx with its CSeq
    // number; any other is dropped.
    if (m_dialog && m_lastAck && to->tag() == m_dialog->remoteTag()) {
        if (m_lastAck->cseq() && m_lastAck->cseq()->number == cseq->number)
            m_ua.transport()->send(*m_lastAck); // our ACK was lost
        return;
    }
    // A 2xx from another branch of a forked INVITE: acknowledge it and end that dialog.
    if (cseq->method != "INVITE" || !isOutgoing())
        return;
    // This dialog lives just long enough to send the ACK and then the BYE; m_dialog and the
    // running call stay as they are.
    auto other = SipDialog::fromUacResponse(m_invite, response);
    if (!other)
        return;
    sendAck(*other, cseq->number);
    other->setLocalContact(toStd(m_ua.settings().contactUri));
    m_ua.transactions()->sendRequest(other->createRequest("BYE"), {});
}

void SipCallPrivate::sendCancel()
{
    if (!m_provisional || m_inviteBranch.empty() || !m_ua.transactions())
        return; // sent when the first provisional response arrives
    // The CANCEL's own response is not looked at. The outcome arrives on the INVITE: a 487, or a
    // 200 that crossed it and gets an ACK and a BYE in handle2xx.
    m_ua.transactions()->sendCancel(m_inviteBranch, {});
}

} // namespace merrow::sip
