#include "sip/sip_dialog.h"

#include <algorithm>

namespace merrow::sip {

namespace {

std::optional<SipUri> contactUri(const SipMessage &message)
{
    auto values = message.headerValues(SipHeaderId::contact);
    if (values.empty())
        return std::nullopt;
    auto contact = SipNameAddr::parse(values.front());
    if (!contact || contact->wildcard)
        return std::nullopt;
    return contact->uri;
}

std::vector<std::string> recordRoutes(const SipMessage &message)
{
    std::vector<std::string> routes;
    for (auto value : message.headerValues(SipHeaderId::recordRoute))
        routes.emplace_back(value);
    return routes;
}

SipNameAddr withoutTag(SipNameAddr party)
{
    std::erase_if(party.params, [](const auto &p) { return equalsNoCase(p.first, "tag"); });
    return party;
}

} // namespace

std::optional<SipDialog> SipDialog::fromUacResponse(const SipMessage &request, const SipMessage &response)
{
    auto from = request.from();
    auto to = response.to();
    auto cseq = request.cseq();
    auto target = contactUri(response);
    if (!from || !to || !cseq || to->tag().empty() || from->tag().empty() || !target)
        return std::nullopt;
    SipDialog d;
    d.m_uac = true;
    d.m_callId = std::string(request.callId());
    d.m_localTag = from->tag();
    d.m_remoteTag = to->tag();
    d.m_local = withoutTag(*from);
    d.m_remote = withoutTag(*to);
    d.m_remoteTarget = *target;
    d.m_routeSet = recordRoutes(response);
    std::reverse(d.m_routeSet.begin(), d.m_routeSet.end());
    d.m_localCSeq = cseq->number;
    if (auto ourContact = contactUri(request))
        d.m_localContact = ourContact->toString();
    return d;
}

std::optional<SipDialog> SipDialog::fromUasRequest(const SipMessage &request, const std::string &localTag,
                                                   const std::string &localContact)
{
    auto from = request.from();
    auto to = request.to();
    auto cseq = request.cseq();
    auto target = contactUri(request);
    if (!from || !to || !cseq || from->tag().empty() || localTag.empty() || !target)
        return std::nullopt;
    SipDialog d;
    d.m_uac = false;
    d.m_callId = std::string(request.callId());
    d.m_localTag = localTag;
    d.m_remoteTag = from->tag();
    d.m_local = withoutTag(*to);
    d.m_remote = withoutTag(*from);
    d.m_remoteTarget = *target;
    d.m_routeSet = recordRoutes(request);
    d.m_remoteCSeq = cseq->number;
    d.m_localContact = localContact;
    return d;
}

SipMessage SipDialog::createRequest(std::string_view method, std::optional<std::uint32_t> cseq)
{
    // Loose routing: the Request-URI is the remote target and the route set goes into Route.
    // A first route without "lr" is a strict router: it becomes the Request-URI instead.
    std::vector<std::string> routes = m_routeSet;
    std::string requestUri = m_remoteTarget.toString();
    if (!routes.empty()) {
        auto first = SipNameAddr::parse(routes.front());
        if (first && !hasParam(first->uri.params, "lr")) {
            requestUri = first->uri.toString();
            routes.erase(routes.begin());
            routes.push_back("<" + m_remoteTarget.toString() + ">");
        }
    }
    SipMessage request = SipMessage::makeRequest(method, requestUri);
    request.addHeader("Max-Forwards", "70");
    for (const auto &route : routes)
        request.addHeader("Route", route);
    SipNameAddr from = m_local;
    from.params.emplace_back("tag", m_localTag);
    SipNameAddr to = m_remote;
    to.params.emplace_back("tag", m_remoteTag);
    request.addHeader("From", from.toString());
    request.addHeader("To", to.toString());
    request.addHeader("Call-ID", m_callId);
    std::uint32_t number;
    if ((method == "ACK" || method == "CANCEL") && cseq)
        number = *cseq;
    else
        number = ++m_localCSeq;
    request.addHeader("CSeq", std::to_string(number) + " " + std::string(method));
    if (!m_localContact.empty() && method != "ACK" && method != "CANCEL" && method != "BYE")
        request.addHeader("Contact", "<" + m_localContact + ">");
    return request;
}

bool SipDialog::matches(const SipMessage &message) const
{
    if (message.callId() != m_callId)
        return false;
    auto from = message.from();
    auto to = message.to();
    if (!from || !to)
        return false;
    if (message.isRequest())
        return from->tag() == m_remoteTag && to->tag() == m_localTag;
    return from->tag() == m_localTag && to->tag() == m_remoteTag;
}

bool SipDialog::acceptRemoteRequest(const SipMessage &request)
{
    auto cseq = request.cseq();
    if (!cseq)
        return false;
    if (request.method() == "ACK" || request.method() == "CANCEL")
        return true;
    if (m_remoteCSeq && cseq->number < *m_remoteCSeq)
        return false;
    m_remoteCSeq = cseq->number;
    return true;
}

void SipDialog::updateRemoteTarget(const SipMessage &message)
{
    if (auto target = contactUri(message))
        m_remoteTarget = *target;
}

} // namespace merrow::sip
