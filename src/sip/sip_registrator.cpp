/*
 * Keeps one SIP account registered at its registrar. registerNow() sends a REGISTER, and
 * handleEvent() takes the final answer: it resends with credentials or a longer interval, or arms
 * the refresh timer and reports the new state. unregister() sends the same request with an expiry
 * of 0 and ends in finishUnregister(), whichever comes first of answer, timeout or lost transport.
 * Registrators with the same binding key meet in a process-wide map, which holds back
 * registerNow() of one while another unregisters. A registrator has one request pending at a time,
 * as send() cancels the one before.
 */
#include "sip/sip_registrator.h"

#include "sip/sip_transport.h"

#include <QPointer>

#include <charconv>
#include <map>

namespace merrow::sip {

namespace {

// Accepts a whole decimal number with blanks around it and nothing else: "3600" gives 3600, while
// "3600s", "-5", an empty text or a number too large for int give the fallback.
int toInt(std::string_view text, int fallback)
{
    text = trim(text);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return fallback;
    return value;
}

// A port missing on one side matches any port on the other, so host:5060 equals host but not
// host:5070.
bool sameContact(const SipUri &a, const SipUri &b)
{
    return equalsNoCase(a.user, b.user) && equalsNoCase(a.host, b.host) && (a.port == b.port || !a.port || !b.port);
}

std::string contactWithParams(const std::string &contactUri,
                              const std::vector<std::pair<std::string, std::string>> &extra)
{
    auto uri = SipUri::parse(contactUri);
    if (!uri)
        return contactUri; // the user agent refuses such settings
    // hasParam() looks at the list as it grows, so a name given twice in `extra` is added once,
    // with its first value.
    for (const auto &[name, value] : extra)
        if (!hasParam(uri->params, name))
            uri->params.emplace_back(name, value);
    return uri->toString();
}

// The bindings registrators of this process are unregistering, with the registrators waiting to
// register them. Used on the Qt thread only.
struct Unregistering {
    // Number of registrators holding the binding. An entry exists only while this is above 0, and
    // registerNow() takes its mere presence as a reason to wait.
    int count = 0;
    // Guarded pointers, since a waiting registrator may be destroyed before its turn comes.
    std::vector<QPointer<SipRegistrator>> waiting;
};
std::map<std::string, Unregistering> &unregistering()
{
    static std::map<std::string, Unregistering> bindings;
    return bindings;
}

} // namespace

// Call-ID and From tag are drawn once and kept for every REGISTER of this object; with the growing
// CSeq the registrar can order them. m_settings must stay declared before m_contact, m_auth and
// m_expires, which are initialised from it.
SipRegistrator::SipRegistrator(SipRegistrationSettings settings, SipTransactionLayer *transactions, TimeSource time,
                               const SipLog *log, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_transactions(transactions), m_time(time), m_log(log),
      m_contact(contactWithParams(m_settings.contactUri, m_settings.extraContactParams)),
      m_auth(m_settings.authorizationUser, m_settings.password), m_callId(sipRandomToken(22)),
      m_fromTag(sipRandomToken(10)), m_expires(m_settings.expires)
{
    // Lower case, so that contacts differing only in case share one entry.
    m_bindingKey = m_settings.aor.hostPort() + " " + m_settings.aor.toString() + " " + toLower(m_contact);
}

SipRegistrator::~SipRegistrator()
{
    // Releasing the binding here lets waiting registrators go on even if this one dies before its
    // unREGISTER is answered. A stored `done` is not called.
    cancelPending();
    releaseBinding();
}

// The flag makes a repeated unregister() count once, so that a single releaseBinding() balances
// it.
void SipRegistrator::holdBinding()
{
    if (m_holdsBinding)
        return;
    m_holdsBinding = true;
    ++unregistering()[m_bindingKey].count;
}

void SipRegistrator::releaseBinding()
{
    if (!m_holdsBinding)
        return;
    m_holdsBinding = false;
    auto &bindings = unregistering();
    auto it = bindings.find(m_bindingKey);
    // With two holders the count goes from 2 to 1 and the waiters stay queued; the last holder to
    // release wakes them.
    if (it == bindings.end() || --it->second.count > 0)
        return;
    // The list is moved out because erasing the entry destroys it, and the entry has to be gone
    // before the waiters run registerNow(), or they would queue again.
    const auto waiting = std::move(it->second.waiting);
    bindings.erase(it);
    // On the next turn: this may run inside the stopping agent's own callbacks.
    for (const QPointer<SipRegistrator> &other : waiting)
        if (other)
            QMetaObject::invokeMethod(
                other.data(),
                [other] { other->m_log->guarded("SipRegistrator:resume", [&] { other->bindingReleased(); }); },
                Qt::QueuedConnection);
}

void SipRegistrator::bindingReleased()
{
    if (!m_waitsForBinding)
        return;
    // Cleared before registerNow(), which may find a new hold on the binding and must then be able
    // to queue this object again. Without a connection nothing is sent and the next registerNow()
    // starts afresh.
    m_waitsForBinding = false;
    if (m_transactions->transport()->isConnected())
        registerNow();
}

std::string SipRegistrator::contactHeader(int expires) const
{
    return "<" + m_contact + ">;expires=" + std::to_string(expires);
}

// Takes a new CSeq on each call, so a retry must be built anew rather than sent twice. The expiry
// goes into both Contact and Expires, and 0 turns the request into an unREGISTER.
SipMessage SipRegistrator::buildRegister(int expires)
{
    SipUri registrar;
    registrar.scheme = m_settings.aor.scheme;
    registrar.host = m_settings.aor.host;
    registrar.port = m_settings.aor.port;
    SipMessage request = SipMessage::makeRequest("REGISTER", registrar.toString());
    request.addHeader("Max-Forwards", "70");
    SipNameAddr to;
    to.uri = m_settings.aor;
    SipNameAddr from = to;
    from.displayName = m_settings.displayName;
    from.params.emplace_back("tag", m_fromTag);
    request.addHeader("To", to.toString());
    request.addHeader("From", from.toString());
    request.addHeader("Call-ID", m_callId);
    request.addHeader("CSeq", std::to_string(++m_cseq) + " REGISTER");
    request.addHeader("Contact", contactHeader(expires));
    request.addHeader("Expires", std::to_string(expires));
    if (!m_settings.allow.empty())
        request.addHeader("Allow", m_settings.allow);
    if (!m_settings.userAgent.empty())
        request.addHeader("User-Agent", m_settings.userAgent);
    return request;
}

void SipRegistrator::registerNow()
{
    m_refreshTimer.cancel();
    // A hold of its own does not stop a registrator, which would otherwise wait for itself.
    // m_waitsForBinding keeps repeated calls from queueing it twice.
    if (auto it = unregistering().find(m_bindingKey); !m_holdsBinding && it != unregistering().end()) {
        if (!m_waitsForBinding) {
            m_log->d(QStringLiteral("SipRegistrator:register waits for an earlier unREGISTER of the same contact"));
            m_waitsForBinding = true;
            it->second.waiting.emplace_back(this);
        }
        return;
    }
    m_log->d(QStringLiteral("SipRegistrator:register"));
    m_usedMinExpires = false;
    m_auth.reset();
    send(buildRegister(m_expires), false);
}

// Without a connection `done` runs before this returns, as no answer could come.
void SipRegistrator::unregister(std::function<void()> done)
{
    m_log->d(QStringLiteral("SipRegistrator:unregister"));
    m_refreshTimer.cancel();
    m_unregisterDone = std::move(done);
    if (!m_transactions->transport()->isConnected()) {
        finishUnregister();
        return;
    }
    m_auth.reset();
    // Taken before sending, so that others see the binding as busy from the start;
    // finishUnregister() gives it back.
    holdBinding();
    send(buildRegister(0), true);
    m_unregisterTimer = m_time.timers->singleShot(m_settings.unregisterTimeout, this, [this] {
        m_log->w(QStringLiteral("SipRegistrator:unregister got no answer in time"));
        m_log->guarded("SipRegistrator:unregisterTimeout", [&] { finishUnregister(); });
    });
}

void SipRegistrator::cancelPending()
{
    if (!m_pendingBranch.empty()) {
        m_transactions->cancelClient(m_pendingBranch);
        m_pendingBranch.clear();
    }
}

// The flag is cleared before reporting, so the callback already sees isRegistered() as false and a
// second call stays silent.
void SipRegistrator::dropRegistration(const QString &reason)
{
    if (!m_registered)
        return;
    m_registered = false;
    report({SipRegistrationStateKind::unregistered, 0, reason});
}

void SipRegistrator::finishUnregister()
{
    m_unregisterTimer.cancel();
    cancelPending();
    releaseBinding();
    dropRegistration({});
    // Moved to a local first, so `done` may itself call unregister() and store a new callback
    // without this one running twice.
    if (auto done = std::move(m_unregisterDone)) {
        // A moved-from std::function is in an unspecified state, and transportLost() tests this
        // member.
        m_unregisterDone = nullptr;
        done();
    }
}

void SipRegistrator::transportLost()
{
    m_refreshTimer.cancel();
    cancelPending();
    if (m_unregisterDone) {
        finishUnregister();
        return;
    }
    dropRegistration(QStringLiteral("connection lost"));
}

void SipRegistrator::send(SipMessage request, bool unregistering)
{
    cancelPending();
    QPointer<SipRegistrator> self(this);
    // The flag travels with the request, so handleEvent() knows which kind was answered. The
    // guarded pointer covers an event that arrives after this object is gone.
    m_pendingBranch =
        m_transactions->sendRequest(std::move(request), [self, unregistering](const SipClientEvent &event) {
            if (self)
                self->handleEvent(event, unregistering);
        });
}

// Looks first at the expires parameter of our own Contact, then at the Expires header, then falls
// back to the requested time. The answer may list bindings of other devices, which are skipped.
// With 600 requested, our Contact at 120 and an Expires of 3600, the result is 120.
int SipRegistrator::grantedFrom(const SipMessage &response, int requested) const
{
    auto ours = SipUri::parse(m_contact);
    for (auto value : response.headerValues(SipHeaderId::contact)) {
        auto contact = SipNameAddr::parse(value);
        if (!contact || !ours || !sameContact(contact->uri, *ours))
            continue;
        if (const std::string *expires = findParam(contact->params, "expires"))
            return toInt(*expires, requested);
    }
    if (response.hasHeader(SipHeaderId::expires))
        return toInt(response.header(SipHeaderId::expires), requested);
    return requested;
}

void SipRegistrator::handleEvent(const SipClientEvent &event, bool unregistering)
{
    if (!event.isFinal())
        return;
    // The transaction is over; a branch left here would make the next send() cancel it.
    m_pendingBranch.clear();
    const int status = event.status;
    const QString reason = QString::fromStdString(event.reason);

    if ((status == 401 || status == 407) && event.response) {
        // If the challenge is not taken, the status falls through and is handled like any other
        // failure.
        if (m_auth.takeChallenge(*event.response)) {
            SipMessage retry = buildRegister(unregistering ? 0 : m_expires);
            m_auth.authorize(retry);
            send(std::move(retry), unregistering);
            return;
        }
    }
    // Any other final answer ends the unREGISTER, a refusal included.
    if (unregistering) {
        finishUnregister();
        return;
    }
    if (status == 423 && event.response && !m_usedMinExpires) {
        const int minExpires = toInt(event.response->header(SipHeaderId::minExpires), -1);
        // With 600 asked, a Min-Expires of 1800 is retried and kept for later refreshes; 300,
        // 90000 (above one day) or an unreadable value counts as failure. m_usedMinExpires allows
        // one such retry per attempt.
        if (minExpires > m_expires && minExpires <= 24 * 3600) {
            m_log->d(QStringLiteral("SipRegistrator: interval too brief, retrying with %1 s").arg(minExpires));
            m_usedMinExpires = true;
            m_expires = minExpires;
            m_auth.reset();
            send(buildRegister(m_expires), false);
            return;
        }
    }
    m_auth.reset();
    if (status >= 200 && status < 300 && event.response) {
        const int granted = grantedFrom(*event.response, m_expires);
        if (granted <= 0) {
            m_registered = false;
            report({SipRegistrationStateKind::registrationFailed, status,
                    QStringLiteral("registrar granted no registration")});
            return;
        }
        m_registered = true;
        m_grantedExpires = granted;
        // Refresh ahead of expiry: half-way for short registrations, 30 s before for long ones.
        const int ahead = std::min(30, granted / 2);
        // Widened before multiplying, since a large grant in milliseconds does not fit an int.
        m_refreshTimer = m_time.timers->singleShot(Millis(qint64(granted - ahead) * 1000), this, [this] {
            m_log->d(QStringLiteral("SipRegistrator:refresh"));
            m_log->guarded("SipRegistrator:refresh", [&] {
                m_auth.reset();
                m_usedMinExpires = false;
                // Asks for m_expires again, not for the time last granted.
                send(buildRegister(m_expires), false);
            });
        });
        report({SipRegistrationStateKind::registered, status, reason});
        return;
    }
    // No retry is armed here; another attempt needs a new registerNow().
    m_registered = false;
    m_log->w(QStringLiteral("SipRegistrator:failed %1 %2").arg(status).arg(reason));
    report({SipRegistrationStateKind::registrationFailed, status, reason});
}

void SipRegistrator::report(SipRegistrationState state)
{
    if (onStateChanged)
        onStateChanged(state);
}

} // namespace merrow::sip
