// Offers inside an established call: re-INVITEs and UPDATEs both ways, hold, glare, target refresh.

#include "sip/sip_call_p.h"
#include "sip/sip_transport.h"

#include <QRandomGenerator>

namespace merrow::sip {

std::string SipCallPrivate::localSdpText(bool bump)
{
    if (!m_localSdp)
        return {};
    if (SdpMedia *audio = m_localSdp->audio()) {
        SdpDirection direction = SdpDirection::sendrecv;
        if (m_localHold)
            direction = m_remoteHold ? SdpDirection::inactive : SdpDirection::sendonly;
        else if (m_remoteHold)
            direction = SdpDirection::recvonly;
        m_localSdp->setDirection(*audio, direction);
    }
    if (bump)
        m_localSdp->setVersion(++m_sdpVersion);
    return m_localSdp->toString();
}

bool SipCallPrivate::setLocalHold(bool onHold)
{
    if (m_phase != Phase::established || m_localHold == onHold)
        return false;
    m_localHold = onHold;
    if (m_media)
        m_media->setHold(onHold);
    const QPointer<SipCall> call = alive();
    report(onHold ? SipCallStateKind::hold : SipCallStateKind::unhold, SipOriginator::local);
    if (call)
        sendReinvite(false);
    return true;
}

void SipCallPrivate::receiveReinvite(const std::shared_ptr<SipServerTransaction> &transaction, bool isUpdate)
{
    const SipMessage &request = transaction->request();
    if (m_phase != Phase::established || m_pendingReinvite) {
        // Our 2xx or an earlier re-INVITE still waits for its ACK (RFC 3261 14.2).
        SipMessage response = makeResponseTo(request, 500, {});
        response.addHeader("Retry-After", std::to_string(QRandomGenerator::global()->bounded(1, 10)));
        transaction->respond(response);
        return;
    }
    if (m_reinvitePending && !request.body().empty()) {
        transaction->respond(491); // glare: both sides offered at once
        return;
    }
    if (auto expires = sessionExpires(request); expires && expires->first < kMinSessionExpires) {
        SipMessage response = makeResponseTo(request, 422, {});
        response.addHeader("Min-SE", std::to_string(kMinSessionExpires));
        transaction->respond(response);
        return;
    }
    std::optional<SdpSession> offer;
    std::optional<SdpSession> answer;
    if (!request.body().empty()) {
        offer = isSdp(request) ? SdpSession::parse(request.body()) : std::nullopt;
        if (offer && m_localSdp)
            answer = answerTo(*offer, *m_localSdp, m_localHold ? SdpDirection::sendonly : SdpDirection::sendrecv);
        if (!answer) {
            transaction->respond(488);
            return;
        }
        if (!keepsTransport(*offer)) {
            // The running media can't take new ICE credentials or a new DTLS certificate: the offer is
            // refused and the session stays as it was.
            SipMessage response = makeResponseTo(request, 488, {});
            response.addHeader("Warning", "399 merrow \"ICE restart and new DTLS certificates are not supported\"");
            transaction->respond(response);
            return;
        }
    }
    m_dialog->updateRemoteTarget(request);
    bool holdChanged = false;
    if (offer) {
        const SdpDirection remote = offer->direction(*offer->audio());
        const bool remoteHold = remote == SdpDirection::sendonly || remote == SdpDirection::inactive;
        holdChanged = remoteHold != m_remoteHold;
        m_remoteHold = remoteHold;
        m_remoteSdp = std::move(offer);
        // Our answer says recvonly (or inactive): nothing may be sent while the far end holds.
        if (holdChanged && m_media)
            m_media->setRemoteHold(remoteHold);
    }
    SipMessage ok = makeResponseTo(request, 200, {});
    addCommonHeaders(ok, true);
    startSessionTimer(request, false);
    addSessionTimerHeaders(ok);
    if (answer) {
        // An answer, built from the offer: our DTLS role as established, the offered direction answered.
        answer->setVersion(++m_sdpVersion);
        m_localSdp = std::move(answer);
        ok.setBody(m_localSdp->toString(), "application/sdp");
    } else if (!isUpdate) {
        ok.setBody(localSdpText(holdChanged), "application/sdp"); // our offer; its answer comes in the ACK
    }
    if (isUpdate) {
        transaction->respond(ok);
    } else {
        m_pendingReinvite = transaction;
        m_ua.transactions()->send2xxUntilAck(
            ok, handler("SipCall:noReinviteAck", &SipCallPrivate::reinviteNotAcknowledged));
    }
    if (holdChanged)
        report(m_remoteHold ? SipCallStateKind::hold : SipCallStateKind::unhold, SipOriginator::remote);
}

bool SipCallPrivate::keepsTransport(const SdpSession &offer) const
{
    const SdpMedia *before = m_remoteSdp ? m_remoteSdp->audio() : nullptr;
    const SdpMedia *now = offer.audio();
    if (!before || !now)
        return true;
    return offer.iceUfrag(*now) == m_remoteSdp->iceUfrag(*before)
        && offer.fingerprint(*now) == m_remoteSdp->fingerprint(*before);
}

void SipCallPrivate::reinviteNotAcknowledged()
{
    if (m_phase == Phase::terminated)
        return;
    m_pendingReinvite.reset();
    sendBye({});
    end(SipCallStateKind::ended, SipOriginator::local, 408, QStringLiteral("No ACK"));
}

void SipCallPrivate::sendReinvite(bool refreshOnly)
{
    if (m_phase != Phase::established || !m_ua.transactions())
        return;
    if (m_reinvitePending || m_pendingReinvite || m_glareTimer.isActive()) {
        if (!refreshOnly)
            m_reinviteWanted = true; // sent when the running one is done
        return;
    }
    m_reinviteWanted = false;
    SipMessage request = m_dialog->createRequest("INVITE");
    addCommonHeaders(request, true);
    addSessionTimerHeaders(request);
    request.setBody(localSdpText(!refreshOnly), "application/sdp");
    m_reinvitePending = true;
    m_reinviteBranch = m_ua.transactions()->sendRequest(
        request, handler("SipCall:reinviteResponse", &SipCallPrivate::handleReinviteEvent, request, refreshOnly));
}

void SipCallPrivate::handleReinviteEvent(const SipMessage &request, bool refreshOnly, const SipClientEvent &event)
{
    if (!event.isFinal())
        return;
    m_reinvitePending = false;
    m_reinviteBranch.clear();
    if (m_phase == Phase::terminated)
        return;
    const int status = event.status;
    if (status >= 200 && status < 300 && event.response) {
        const SipMessage &response = *event.response;
        auto cseq = request.cseq();
        m_lastAck = sendAck(*m_dialog, cseq ? cseq->number : 1);
        m_dialog->updateRemoteTarget(response);
        m_refreshRetries = 0;
        if (auto answer = SdpSession::parse(response.body()); answer && answer->audio())
            m_remoteSdp = std::move(answer);
        startSessionTimer(response, true);
    } else if (status == 491) {
        // Glare: try again after a random while; the Call-ID's owner waits 2.1-4 s, the other 0-2 s.
        const int delay = isOutgoing() ? QRandomGenerator::global()->bounded(210, 401) * 10
                                       : QRandomGenerator::global()->bounded(0, 201) * 10;
        m_ua.log().d(QStringLiteral("SipCall:re-INVITE glare, retrying in %1 ms").arg(delay));
        m_glareTimer = m_ua.time().timers->singleShot(
            Millis(delay), m_call, handler("SipCall:glareRetry", &SipCallPrivate::sendReinvite, refreshOnly));
        return;
    } else if (status == 422 && event.response) {
        if (raiseMinSE(*event.response)) {
            m_sessionInterval = std::max(m_sessionInterval, m_minSE);
            sendReinvite(refreshOnly);
            return;
        }
    } else if (status == 481 || status == 408) {
        // The dialog is gone at the far end (RFC 3261 14.1).
        sendBye({});
        end(SipCallStateKind::ended, SipOriginator::remote, status, fromStd(event.reason));
        return;
    } else if (status == 0) {
        // The connection dropped: the target refresh after reconnecting carries what is owed.
        if (!refreshOnly)
            m_reinviteWanted = true;
        return;
    } else if (refreshOnly) {
        // A 500 with Retry-After: the far end is busy with an offer of its own (RFC 3261 14.2).
        const auto retryAfter = status == 500 && event.response
            ? leadingNumber(event.response->header(std::string_view("Retry-After")))
            : std::nullopt;
        if (retryAfter && *retryAfter <= 32 && ++m_refreshRetries <= 3) {
            m_glareTimer =
                m_ua.time().timers->singleShot(std::chrono::seconds(*retryAfter), m_call,
                                               handler("SipCall:refreshRetry", &SipCallPrivate::sendReinvite, true));
            return;
        }
        // Any other refusal of a refresh ends the session (RFC 4028): the far end or the proxy on the
        // way lost it, and a call that lingers here would hold a line nobody talks on.
        m_ua.log().w(QStringLiteral("SipCall:session refresh refused with %1; ending the call").arg(status));
        sendBye({});
        end(SipCallStateKind::ended, SipOriginator::remote, status, fromStd(event.reason));
        return;
    } else {
        fail(QStringLiteral("re-INVITE"), QStringLiteral("refused with %1").arg(status));
    }
    if (m_reinviteWanted)
        sendReinvite(false);
}

void SipCallPrivate::transportRestored()
{
    if (m_phase != Phase::established)
        return;
    // A target refresh tells the far end (through the proxy) how to reach us on the new connection.
    m_ua.log().d(QStringLiteral("SipCall:transportRestored"));
    sendReinvite(!m_reinviteWanted);
}

} // namespace merrow::sip
