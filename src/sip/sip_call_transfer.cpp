// Transfers: the REFER we send (blind, or attended with Replaces) and its NOTIFYs, a REFER from the far
// end, and the dialog a received Replaces header names.

#include "sip/sip_call_p.h"

namespace merrow::sip {

std::optional<SipReplacesTarget> parseReplaces(std::string_view value)
{
    const auto semi = value.find(';');
    SipParams params;
    if (semi != std::string_view::npos)
        parseParams(value.substr(semi), params);
    const std::string *toTag = findParam(params, "to-tag");
    const std::string *fromTag = findParam(params, "from-tag");
    if (!toTag || !fromTag)
        return std::nullopt;
    return SipReplacesTarget{std::string(trim(value.substr(0, semi))), *toTag, *fromTag};
}

bool SipCallPrivate::isReplacedBy(const SipReplacesTarget &target) const
{
    return m_dialog && isEstablished() && m_dialog->callId() == target.callId && m_dialog->localTag() == target.toTag
        && m_dialog->remoteTag() == target.fromTag;
}

bool SipCallPrivate::refer(const QString &target, const SipReferOptions &options)
{
    if (m_phase != Phase::established || !m_ua.transactions())
        return false;
    auto uri = m_ua.targetUri(target);
    if (!uri)
        return false;
    uri->headers.clear();
    std::string referTo = "<" + uri->toString();
    if (options.replaces) {
        const std::string replaces = toStd(options.replaces->callId) + ";to-tag=" + toStd(options.replaces->toTag)
            + ";from-tag=" + toStd(options.replaces->fromTag);
        referTo += "?Replaces=" + sipEscapeHeaderValue(replaces);
    }
    referTo += ">";
    SipMessage request = m_dialog->createRequest("REFER");
    addCommonHeaders(request, true);
    request.addHeader("Refer-To", referTo);
    addExtraHeaders(request, options.extraHeaders);
    m_ua.log().d(QStringLiteral("SipCall:refer ") + fromStd(referTo));
    m_referResult = options.onResult;
    m_referBranch =
        m_ua.transactions()->sendRequest(request, handler("SipCall:referResponse", &SipCallPrivate::handleReferEvent));
    return true;
}

void SipCallPrivate::handleReferEvent(const SipClientEvent &event)
{
    if (!event.isFinal())
        return;
    auto done = std::move(m_referResult);
    m_referResult = nullptr;
    const bool accepted = event.status >= 200 && event.status < 300;
    if (!accepted)
        m_referBranch.clear();
    if (accepted && m_phase == Phase::established) {
        // The far end takes the call over: this session is done.
        m_transferred = true;
        sendBye({});
        end(SipCallStateKind::ended, SipOriginator::local, 0, QStringLiteral("Transferred"));
    }
    if (done)
        done(event.status);
}

void SipCallPrivate::receiveRefer(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // Transfers are driven by this side only: a REFER from the far end is declined and reported.
    transaction->respond(603);
    report(SipCallStateKind::refer, SipOriginator::remote);
}

void SipCallPrivate::receiveNotify(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &request = transaction->request();
    const bool referEvent = request.header(SipHeaderId::event).substr(0, 5) == "refer";
    if (!referEvent || (m_referBranch.empty() && !m_transferred)) {
        transaction->respond(481);
        return;
    }
    transaction->respond(200);
    m_ua.log().d(QStringLiteral("SipCall:transfer progress: ")
                 + fromStd(request.body()).section(QLatin1Char('\n'), 0, 0).trimmed());
    if (request.header(SipHeaderId::subscriptionState).substr(0, 10) == "terminated") {
        m_transferred = false;
        m_referBranch.clear();
    }
}

} // namespace merrow::sip
