// Session timers (RFC 4028): the interval and refresher a call agrees on, the refreshes we send and
// the end of a call whose far end stopped refreshing.

#include "sip/sip_call_p.h"

namespace merrow::sip {

namespace {

bool listsOption(const SipMessage &message, SipHeaderId id, std::string_view option)
{
    for (auto value : message.headerValues(id))
        if (equalsNoCase(trim(value), option))
            return true;
    return false;
}

} // namespace

std::optional<std::pair<int, std::string>> sessionExpires(const SipMessage &message)
{
    const std::string_view value = message.header(SipHeaderId::sessionExpires);
    if (value.empty())
        return std::nullopt;
    auto interval = leadingNumber(value.substr(0, value.find(';')));
    if (!interval)
        return std::nullopt;
    SipParams params;
    if (auto semi = value.find(';'); semi != std::string_view::npos)
        parseParams(value.substr(semi), params);
    const std::string *refresher = findParam(params, "refresher");
    return std::pair{*interval, refresher ? toLower(*refresher) : std::string()};
}

bool SipCallPrivate::raiseMinSE(const SipMessage &response)
{
    auto minSE = leadingNumber(response.header(SipHeaderId::minSE));
    if (!minSE || *minSE <= m_minSE || *minSE > 3600)
        return false;
    m_minSE = *minSE;
    return true;
}

void SipCallPrivate::addSessionTimerHeaders(SipMessage &message) const
{
    message.removeHeader(SipHeaderId::sessionExpires);
    if (m_sessionInterval <= 0)
        return;
    // In a request we send, "uac" is us; in a response, "uac" is the far end.
    const bool uacRefreshes = message.isRequest() ? m_weRefresh : !m_weRefresh;
    message.addHeader("Session-Expires",
                      std::to_string(m_sessionInterval) + ";refresher=" + (uacRefreshes ? "uac" : "uas"));
    if (message.isRequest() && m_minSE > kMinSessionExpires)
        message.setHeader("Min-SE", std::to_string(m_minSE));
    if (message.isResponse() && uacRefreshes)
        message.setHeader("Require", "timer");
}

void SipCallPrivate::startSessionTimer(const SipMessage &message, bool weAreUac)
{
    auto expires = sessionExpires(message);
    if (weAreUac) {
        // The 2xx decides; without Session-Expires there is no session timer.
        if (!expires) {
            m_sessionInterval = 0;
        } else {
            m_sessionInterval = expires->first;
            m_weRefresh = expires->second != "uas";
        }
    } else if (expires) {
        m_sessionInterval = std::max(expires->first, kMinSessionExpires);
        if (!expires->second.empty())
            m_weRefresh = expires->second == "uas";
        else
            m_weRefresh = !listsOption(message, SipHeaderId::supported, "timer");
    } else if (m_options.sessionTimersExpires > 0 && m_ua.settings().sessionTimers) {
        m_sessionInterval = std::max(m_options.sessionTimersExpires, kMinSessionExpires);
        m_weRefresh = true;
    } else {
        m_sessionInterval = 0;
    }
    armSessionTimer();
}

void SipCallPrivate::armSessionTimer()
{
    m_sessionTimer.cancel();
    if (m_sessionInterval <= 0 || m_phase == Phase::terminated)
        return;
    const Millis interval = std::chrono::seconds(m_sessionInterval);
    const Millis delay =
        m_weRefresh ? interval / 2 : interval - std::min<Millis>(std::chrono::seconds(32), interval / 3);
    m_sessionTimer = m_ua.time().timers->singleShot(
        delay, m_call, handler("SipCall:sessionTimer", &SipCallPrivate::sessionTimerFired));
}

void SipCallPrivate::sessionTimerFired()
{
    if (m_weRefresh)
        sendReinvite(true);
    else
        sessionExpired();
}

void SipCallPrivate::sessionExpired()
{
    m_ua.log().w(QStringLiteral("SipCall:session expired: no refresh arrived"));
    SipTerminateOptions options;
    options.extraHeaders << QStringLiteral("Reason: SIP ;cause=408 ;text=\"Session Timer Expired\"");
    sendBye(options);
    end(SipCallStateKind::ended, SipOriginator::local, 408, QStringLiteral("Session Timer Expired"));
}

} // namespace merrow::sip
