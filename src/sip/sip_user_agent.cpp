/*
 * Runs a SIP endpoint over one WebSocket transport, with the public class passing its calls on to
 * a private object. start() checks the settings, builds transport, transaction layer and
 * registrator on top of each other and hooks their callbacks to this object. Incoming messages
 * pass through the transaction layer to a handler for their method or to a built-in answer, while
 * state changes fan out to the listeners. stop() works in stages: end the calls, unregister, close
 * the transport, then emit stopped() from the event loop. The run counter m_run lets a teardown
 * cancel the stages still pending.
 */
#include "sip/sip_user_agent.h"

#include "sip/sip_registrator.h"
#include "sip/sip_transport.h"
#include "sip/sip_user_agent_p.h"

#include <set>

namespace merrow::sip {

namespace {

// Methods we know; those without a handler are answered 405, all others 501.
const std::set<std::string, std::less<>> kKnownMethods = {
    "ACK",     "BYE",   "CANCEL",  "INFO",  "INVITE",   "MESSAGE",   "NOTIFY",
    "OPTIONS", "PRACK", "PUBLISH", "REFER", "REGISTER", "SUBSCRIBE", "UPDATE",
};

} // namespace

// ---- SipUserAgent ----

SipUserAgent::SipUserAgent(TimeSource time, SipLogWriter logWriter, QObject *parent)
    : QObject(parent), d(std::make_unique<SipUserAgentPrivate>(*this, time, std::move(logWriter)))
{}

// Defined here because the unique_ptr must see the complete private class, which the header only
// forward-declares.
SipUserAgent::~SipUserAgent() = default;

void SipUserAgent::start(const SipUaSettings &settings)
{
    d->start(settings);
}
void SipUserAgent::stop()
{
    d->stop();
}
bool SipUserAgent::isStarted() const
{
    return d->isStarted();
}
bool SipUserAgent::isConnected() const
{
    return d->isConnected();
}
bool SipUserAgent::isRegistered() const
{
    return d->isRegistered();
}
const SipUaSettings &SipUserAgent::settings() const
{
    return d->settings();
}
void SipUserAgent::setMediaEngine(media::MediaEngine *engine)
{
    d->setMediaEngine(engine);
}
SipCall *SipUserAgent::call(const QString &target, const SipCallOptions &options)
{
    return d->call(target, options);
}
std::vector<SipCall *> SipUserAgent::calls() const
{
    return d->calls();
}
std::optional<SipUri> SipUserAgent::targetUri(const QString &target) const
{
    return d->targetUri(target);
}
void SipUserAgent::addListener(SipUaListener *listener, QObject *owner)
{
    d->addListener(listener, owner);
}
void SipUserAgent::removeListener(SipUaListener *listener)
{
    d->removeListener(listener);
}
SipMessage SipUserAgent::newRequest(std::string_view method, const SipUri &target) const
{
    return d->newRequest(method, target);
}
SipTransactionLayer *SipUserAgent::transactions() const
{
    return d->transactions();
}
SipTransport *SipUserAgent::transport() const
{
    return d->transport();
}

// ---- SipUserAgentPrivate: transport, registration and requests outside calls ----

SipUserAgentPrivate::SipUserAgentPrivate(SipUserAgent &ua, TimeSource time, SipLogWriter logWriter)
    : q(ua), m_log(std::move(logWriter)), m_time(time)
{
    if (!m_time.timers)
        throw std::invalid_argument("the SIP user agent needs timers");
    // The handlers are installed once and survive teardown(). They must be there before start(),
    // which puts allowHeader() into the registration settings.
    installCallHandlers();
}

SipUserAgentPrivate::~SipUserAgentPrivate()
{
    // No stopped() comes from here: teardown() drops one that is still due.
    teardown();
}

bool SipUserAgentPrivate::isConnected() const
{
    return m_transport && m_transport->isConnected();
}
bool SipUserAgentPrivate::isRegistered() const
{
    return m_registrator && m_registrator->isRegistered();
}

void SipUserAgentPrivate::addListener(SipUaListener *listener, QObject *owner)
{
    // The third field remembers that an owner was given. Once that owner dies its pointer reads
    // null, which would otherwise look the same as having no owner. Adding a listener twice makes
    // two entries, and removeListener() erases both.
    if (listener)
        m_listeners.push_back({listener, owner, owner != nullptr});
}

void SipUserAgentPrivate::removeListener(SipUaListener *listener)
{
    std::erase_if(m_listeners, [listener](const ListenerEntry &e) { return e.listener == listener; });
}

template <typename F>
void SipUserAgentPrivate::forEachListener(F &&f)
{
    // A listener may add or remove listeners, or stop us: iterate over a copy, re-check each one.
    const auto listeners = m_listeners;
    // If a callback destroys the agent, the loop must return before it reads m_listeners again.
    QPointer<SipUserAgent> alive(&q);
    for (const auto &entry : listeners) {
        if (!alive)
            return;
        // The listener may have died with its owner, so it must not be called.
        if (entry.hasOwner && !entry.owner)
            continue;
        // Catches a listener removed by an earlier callback of this same pass. One added during
        // the pass is not in the copy and first hears the next event.
        const bool stillThere = std::any_of(m_listeners.begin(), m_listeners.end(),
                                            [&](const ListenerEntry &e) { return e.listener == entry.listener; });
        if (!stillThere)
            continue;
        // One throwing listener must neither keep the rest from being called nor unwind into the
        // stack code that reported the event.
        try {
            f(entry.listener);
        } catch (const std::exception &error) {
            m_log.e(QStringLiteral("SipUserAgent:listener failed: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            m_log.e(QStringLiteral("SipUserAgent:listener failed"));
        }
    }
    // Entries of dead owners are purged only after the loop; until then the check above skips
    // them.
    if (alive)
        std::erase_if(m_listeners, [](const ListenerEntry &e) { return e.hasOwner && !e.owner; });
}

void SipUserAgentPrivate::notifyCallState(SipCall *call, const SipCallState &state)
{
    const SipCallEvent event{call, call->direction(), state};
    forEachListener([&](SipUaListener *l) { l->callStateChanged(event); });
}

void SipUserAgentPrivate::start(const SipUaSettings &settings)
{
    m_log.d(QStringLiteral("SipUserAgent:start"));
    if (m_started || m_stopping)
        m_log.w(QStringLiteral("SipUserAgent:start: a user agent is running, tearing it down first"));
    // Runs before the settings are checked, so a throw below leaves the agent stopped, with the
    // earlier m_settings still in place.
    teardown();
    const QUrl url(settings.transportUrl);
    if (!url.isValid() || url.scheme() != QLatin1String("wss") || url.host().isEmpty())
        throw SipSettingsError("the transport URL must be wss://host:port");
    auto uri = SipUri::parse(toStd(settings.uri));
    // The user part is required: it identifies us in From and is the fallback for the
    // authorization user.
    if (!uri || !uri->isSip() || uri->user.empty())
        throw SipSettingsError("the SIP URI must be sip:user@host");
    if (settings.contactUri.isEmpty() || !SipUri::parse(toStd(settings.contactUri)))
        throw SipSettingsError("the contact URI is missing or malformed");
    if (settings.registerExpires <= 0)
        throw SipSettingsError("the registration expiry must be positive");
    if (settings.keepAliveInterval <= Millis(0) || settings.keepAliveTimeout <= Millis(0))
        throw SipSettingsError("the keep-alive interval and timeout must be positive");
    for (const auto &[name, value] : settings.extraContactParams) {
        // Each must read back as one URI parameter, or it would break the Contact header.
        const std::string param = toStd(name) + (value.isEmpty() ? std::string() : "=" + toStd(value));
        // Parses the parameter inside a dummy URI and compares the result with the input. A value
        // like "1;x" would come back as two parameters and is refused.
        auto probe = SipUri::parse("sip:probe@invalid;" + param);
        if (name.isEmpty() || !probe || probe->params.size() != 1 || probe->params[0].first != toStd(name)
            || probe->params[0].second != toStd(value))
            throw SipSettingsError("an extra contact parameter is not a URI parameter: " + param);
    }

    // All checks have passed; nothing before this line stores any of the new settings.
    m_settings = settings;
    m_uri = std::move(*uri);
    m_stopping = false;

    SipTransportSettings transportSettings;
    transportSettings.url = url;
    transportSettings.caCertificates = settings.caCertificates;
    transportSettings.connectTimeout = settings.connectTimeout;
    transportSettings.minReconnectDelay = settings.minReconnectDelay;
    transportSettings.maxReconnectDelay = settings.maxReconnectDelay;
    transportSettings.keepAliveInterval = settings.keepAliveInterval;
    transportSettings.keepAliveTimeout = settings.keepAliveTimeout;
    // Built from the bottom up, as each layer gets a raw pointer to the one below: the transaction
    // layer to the transport, the registrator to the transaction layer. teardown() destroys them
    // in the opposite order.
    m_transport = std::make_unique<SipTransport>(transportSettings, m_time, &m_log);
    m_transactions = std::make_unique<SipTransactionLayer>(m_transport.get(), m_time, &m_log, settings.timers);

    SipRegistrationSettings reg;
    reg.aor = m_uri;
    reg.displayName = toStd(settings.displayName);
    reg.contactUri = toStd(settings.contactUri);
    for (const auto &param : settings.extraContactParams)
        reg.extraContactParams.emplace_back(toStd(param.first), toStd(param.second));
    // Without a separate authorization user the one from our URI is used, with its percent-escapes
    // decoded.
    reg.authorizationUser = toStd(settings.authorizationUser.isEmpty() ? QString::fromStdString(m_uri.userDecoded())
                                                                       : settings.authorizationUser);
    reg.password = toStd(settings.password);
    reg.userAgent = toStd(settings.userAgent);
    reg.allow = allowHeader();
    reg.expires = settings.registerExpires;
    reg.unregisterTimeout = settings.unregisterTimeout;
    m_registrator = std::make_unique<SipRegistrator>(std::move(reg), m_transactions.get(), m_time, &m_log);
    m_registrator->onStateChanged = [this](const SipRegistrationState &state) {
        m_log.d(QStringLiteral("SipUserAgent:registration ") + toString(state));
        forEachListener([&](SipUaListener *l) { l->registrationStateChanged(state); });
    };

    // The callbacks are set before open(), so that no state or message can arrive without a
    // receiver.
    m_transport->onStateChanged = [this](const SipTransportState &state) { handleTransportState(state); };
    m_transport->onMessage = [this](SipMessage &&message) { handleMessage(std::move(message)); };
    m_transport->onBadMessage = [this](SipMessage &&request, int status, const std::string &error) {
        answerBadRequest(request, status, error);
    };
    // Set before open() because handleTransportState() registers only while m_started is true, and
    // the connected report may come from within open().
    m_started = true;
    m_transport->open();
}

void SipUserAgentPrivate::stop()
{
    if (m_stopping || m_stoppedDue)
        return; // the running stop's stopped() is still to come
    // stopped() is still owed to the caller, who may be waiting for it to delete the agent.
    if (!m_started) {
        m_log.d(QStringLiteral("SipUserAgent:stop: nothing to stop"));
        announceStopped();
        return;
    }
    m_log.d(QStringLiteral("SipUserAgent:stop"));
    // Both flags change before any call ends, since endCalls() reports to listeners: a stop() from
    // one of them returns at once, and a new connection no longer registers.
    m_stopping = true;
    m_started = false;
    // Every session ends (reported as ended) before the unREGISTER and the close.
    endCalls();
    // Without a registration or a connection there is nothing to unregister, and the close follows
    // directly.
    if (m_registrator && m_registrator->isRegistered() && isConnected()) {
        QPointer<SipUserAgent> alive(&q);
        // A start() during the wait tears this run down and raises m_run, so the late callback
        // finds a different number and leaves the new run alone.
        const std::uint64_t run = m_run;
        m_registrator->unregister([this, alive, run] {
            // Not inside the callback that ended the unREGISTER (a lost connection is still being
            // reported there): the close's report must come last.
            if (alive)
                QMetaObject::invokeMethod(
                    &q,
                    [this, run] {
                        if (run == m_run)
                            m_log.guarded("SipUserAgent:finishStop", [&] { finishStop(); });
                    },
                    Qt::QueuedConnection);
        });
        return;
    }
    finishStop();
}

void SipUserAgentPrivate::finishStop()
{
    // Does nothing unless a stop is still in progress.
    if (!m_stopping)
        return;
    if (!m_transport) {
        stopFinished();
        return;
    }
    const std::uint64_t run = m_run;
    // Set before close(), which may report the end before it returns.
    m_transport->onClosed = [this, run] {
        if (run == m_run)
            stopFinished();
    };
    m_transport->close();
    if (m_transactions)
        m_transactions->failAll("user agent stopped");
}

void SipUserAgentPrivate::stopFinished()
{
    // Only the first report of the close counts; a second one finds the flag cleared.
    if (!m_stopping)
        return;
    m_stopping = false;
    m_log.d(QStringLiteral("SipUserAgent:stopped"));
    announceStopped();
}

void SipUserAgentPrivate::announceStopped()
{
    // One queued emission is enough: further requests before it runs are folded into it.
    if (m_stoppedDue)
        return;
    m_stoppedDue = true;
    const std::uint64_t run = m_run;
    // Queued, so that an owner may delete the agent in its slot: nothing of ours runs below it, and
    // nothing runs after the emission.
    QMetaObject::invokeMethod(
        &q,
        [this, run] {
            // A start() since then has raised m_run, and its teardown withdrew this emission.
            if (run != m_run || !m_stoppedDue)
                return;
            // Cleared before the signal, because a slot may call stop() again or delete the agent,
            // after which no member may be touched.
            m_stoppedDue = false;
            Q_EMIT q.stopped();
        },
        Qt::QueuedConnection);
}

void SipUserAgentPrivate::teardown()
{
    // Invalidates the callbacks and queued steps that captured the old number.
    ++m_run;
    m_started = false;
    m_stopping = false;
    m_stoppedDue = false;
    m_hadConnection = false;
    m_calls.clear();
    if (m_transport) {
        // The callbacks capture this object. Clearing them keeps the layers from reporting into it
        // while they are being destroyed.
        m_transport->onStateChanged = nullptr;
        m_transport->onMessage = nullptr;
        m_transport->onBadMessage = nullptr;
        m_transport->onClosed = nullptr;
    }
    // Top layer first: the registrator still points to the transaction layer, and that one to the
    // transport.
    m_registrator.reset();
    m_transactions.reset();
    m_transport.reset();
}

void SipUserAgentPrivate::handleTransportState(const SipTransportState &state)
{
    m_log.d(QStringLiteral("SipUserAgent:transport ") + toString(state));
    // The registrator and the pending transactions learn of the loss before the listeners do, so a
    // listener does not act on requests that are still waiting for an answer.
    if (state.state == SipTransportStateKind::disconnected) {
        if (m_registrator)
            m_registrator->transportLost();
        if (m_transactions)
            m_transactions->failAll("connection lost");
    }
    forEachListener([&](SipUaListener *l) { l->transportStateChanged(state); });
    // m_started is read after the listeners have run, since one of them may have called stop().
    // Registration is triggered by each connected report, so it is renewed after a reconnect too.
    if (state.state == SipTransportStateKind::connected && m_started && m_settings.registerOnStart && m_registrator)
        m_registrator->registerNow();
    if (state.state == SipTransportStateKind::connected && m_started) {
        // Calls survive a lost connection: each established one refreshes its target on the new one.
        if (m_hadConnection)
            restoreCalls();
        // The first connection of a run only sets this, as there are no calls to restore yet;
        // later ones go through restoreCalls(). teardown() resets it.
        m_hadConnection = true;
    }
}

void SipUserAgentPrivate::handleMessage(SipMessage &&message)
{
    if (message.isResponse()) {
        // The transaction layer gets the first chance; only a response it does not claim is
        // treated as stray.
        if (!m_transactions || !m_transactions->handleResponse(message))
            handleStrayResponse(message);
        return;
    }
    handleRequest(std::move(message));
}

void SipUserAgentPrivate::handleRequest(SipMessage &&request)
{
    if (!m_transactions)
        return;
    auto transaction = m_transactions->handleRequest(request);
    // Without a transaction there is nothing to respond through, and the request goes no further.
    if (!transaction)
        return;
    const std::string method(request.method());
    // SIP never answers an ACK, so it must leave here, ahead of the checks below that respond with
    // an error. Without a handler it is dropped silently.
    if (method == "ACK") {
        m_transactions->ackReceived(request);
        if (auto it = m_handlers.find(method); it != m_handlers.end())
            it->second(transaction);
        return;
    }
    // The To tag for the answers made in this function; a handler receives only the transaction.
    const std::string toTag = sipRandomToken(10);
    auto uri = SipUri::parse(request.requestUri());
    // A request URI that does not parse gets the same 416 as one with another scheme, such as
    // tel:.
    if (!uri || !uri->isSip()) {
        SipMessage response = makeResponseTo(request, 416, {}, toTag);
        transaction->respond(response);
        return;
    }
    // Extensions we do not support.
    std::string unsupported;
    // Every option in Require counts as unsupported, so "foo" and "bar" give "Unsupported: foo,
    // bar".
    for (auto option : request.headerValues(SipHeaderId::require)) {
        if (!unsupported.empty())
            unsupported += ", ";
        unsupported += std::string(option);
    }
    // SIP has Require ignored in a CANCEL, which must still be able to end its INVITE.
    if (!unsupported.empty() && method != "CANCEL") {
        SipMessage response = makeResponseTo(request, 420, {}, toTag);
        response.addHeader("Unsupported", unsupported);
        transaction->respond(response);
        return;
    }
    // Looked up before the built-in answers, so an installed OPTIONS or MESSAGE handler replaces
    // them. The handler takes over the duty to respond.
    if (auto it = m_handlers.find(method); it != m_handlers.end()) {
        it->second(transaction);
        return;
    }
    if (method == "OPTIONS") {
        SipMessage response = makeResponseTo(request, 200, {}, toTag);
        response.addHeader("Allow", allowHeader());
        response.addHeader("Accept", "application/sdp, text/plain");
        if (!m_settings.userAgent.isEmpty())
            response.addHeader("Server", toStd(m_settings.userAgent));
        transaction->respond(response);
        return;
    }
    if (method == "MESSAGE") {
        // The answer goes out first, so a slow or throwing listener cannot delay it.
        transaction->respond(makeResponseTo(request, 200, {}, toTag));
        forEachListener([&](SipUaListener *l) { l->onNewMessage(request); });
        return;
    }
    // Method names are case-sensitive. A PUBLISH without a handler gets 405, an invented FOO gets
    // 501; both answers carry Allow.
    const int status = kKnownMethods.count(method) ? 405 : 501;
    SipMessage response = makeResponseTo(request, status, {}, toTag);
    response.addHeader("Allow", allowHeader());
    transaction->respond(response);
}

void SipUserAgentPrivate::answerBadRequest(const SipMessage &request, int status, const std::string &error)
{
    // Only a request whose Via can be read can be answered; ACK is never answered.
    if (!m_transport || request.method() == "ACK" || !request.hasHeader(SipHeaderId::via))
        return;
    // Only a 400 carries the parser's error text; other statuses pass an empty one. The response
    // goes straight to the transport, as no transaction was made for this request.
    SipMessage response = makeResponseTo(request, status, status == 400 ? std::string_view(error) : std::string_view());
    m_transport->send(response);
}

std::string SipUserAgentPrivate::allowHeader() const
{
    // The two built-in methods are listed up front and skipped in the loop, so a handler for one
    // of them does not list it twice. Handlers for BYE and INVITE would add ", BYE, INVITE".
    std::string allow = "OPTIONS, MESSAGE";
    for (const auto &entry : m_handlers)
        if (entry.first != "OPTIONS" && entry.first != "MESSAGE")
            allow += ", " + entry.first;
    return allow;
}

SipMessage SipUserAgentPrivate::newRequest(std::string_view method, const SipUri &target) const
{
    SipMessage request = SipMessage::makeRequest(method, target.toString());
    request.addHeader("Max-Forwards", "70");
    // To carries no tag, which marks the request as outside any dialog. From gets a new random tag
    // and the request a new Call-ID each time, so two requests never share an identity by design.
    SipNameAddr to;
    to.uri = target;
    SipNameAddr from;
    from.uri = m_uri;
    from.displayName = toStd(m_settings.displayName);
    from.params.emplace_back("tag", sipRandomToken(10));
    request.addHeader("To", to.toString());
    request.addHeader("From", from.toString());
    request.addHeader("Call-ID", sipRandomToken(22));
    // The method in CSeq must be the same as the one in the request line.
    request.addHeader("CSeq", "1 " + std::string(method));
    if (!m_settings.userAgent.isEmpty())
        request.addHeader("User-Agent", toStd(m_settings.userAgent));
    return request;
}

std::optional<SipUri> SipUserAgentPrivate::targetUri(const QString &target) const
{
    const std::string text = toStd(target.trimmed());
    // Our own host is empty until a start() has succeeded, and without it a bare name cannot be
    // completed.
    if (text.empty() || m_uri.host.empty())
        return std::nullopt;
    // Text with both ':' and '@' is parsed as a full URI, and a parse failure is passed on as
    // nullopt.
    if (text.find(':') != std::string::npos && text.find('@') != std::string::npos)
        return SipUri::parse(text);
    SipUri uri;
    uri.scheme = m_uri.scheme.empty() ? "sip" : m_uri.scheme;
    // Escaping keeps the input inside the user part: "a b" becomes "a%20b". With our URI at sips,
    // host pbx and port 5061, the target "100" gives "sips:100@pbx:5061".
    uri.user = sipEscapeUser(text);
    uri.host = m_uri.host;
    uri.port = m_uri.port;
    return uri;
}

} // namespace merrow::sip
