// The user agent's side of calls: placing them, keeping them, and routing requests and stray
// responses to them.

#include "core/process_memory.h"
#include "sip/sip_call_p.h"
#include "sip/sip_user_agent_p.h"

namespace merrow::sip {

// Every check runs before a call object exists, so a refusal returns nullptr and leaves m_calls
// untouched. Past them the pointer is returned whatever startOutgoing does, and it stays owned by
// m_calls: callers must not delete it.
SipCall *SipUserAgentPrivate::call(const QString &target, const SipCallOptions &options)
{
    m_log.d(QStringLiteral("SipUserAgent:call"));
    if (!m_started || !isConnected()) {
        m_log.e(QStringLiteral("SipUserAgent:call: the transport is not connected, no call placed"));
        return nullptr;
    }
    if (!m_mediaEngine) {
        m_log.e(QStringLiteral("SipUserAgent:call: no media engine, no call placed"));
        return nullptr;
    }
    auto uri = targetUri(target);
    if (!uri) {
        m_log.e(QStringLiteral("SipUserAgent:call: not a usable target"));
        return nullptr;
    }
    auto call = std::make_unique<SipCallPrivate>(*this, SipCallDirection::outgoing);
    // The reference is taken before the move, which hands over ownership but leaves the object
    // where it is. The call is in m_calls before startOutgoing runs, so anything the start sets
    // off can already find it through findCall, calls or callEnded.
    SipCallPrivate &d = *call;
    SipCall *placed = addCall(std::move(call));
    d.startOutgoing(*uri, options);
    return placed;
}

SipCall *SipUserAgentPrivate::addCall(std::unique_ptr<SipCallPrivate> call)
{
    auto entry = std::make_unique<CallEntry>();
    // The raw pointer has to be read before the next line moves `call` away. Entries and calls
    // each live on the heap, so pointers handed out stay good when m_calls grows.
    entry->d = call.get();
    entry->call = std::make_unique<SipCall>(std::move(call));
    m_calls.push_back(std::move(entry));
    return m_calls.back()->call.get();
}

std::vector<SipCall *> SipUserAgentPrivate::calls() const
{
    // Ended calls that still linger in m_calls are left out. The result is a separate list, so a
    // caller may go on looping over it while m_calls changes.
    std::vector<SipCall *> out;
    for (const auto &entry : m_calls)
        if (!entry->d->isEnded())
            out.push_back(entry->call.get());
    return out;
}

std::vector<SipCallPrivate *> SipUserAgentPrivate::liveCalls() const
{
    std::vector<SipCallPrivate *> out;
    for (const auto &entry : m_calls)
        if (!entry->d->isEnded())
            out.push_back(entry->d);
    return out;
}

std::unique_ptr<media::MediaSession> SipUserAgentPrivate::createMedia(const SipCallOptions &options)
{
    if (!m_mediaEngine)
        return nullptr;
    // Works on a copy, so filling in the STUN servers leaves the caller's options as they were.
    media::MediaOptions media = options.media;
    if (media.stunServers.isEmpty())
        media.stunServers = m_settings.iceServers;
    try {
        // A standard exception from the engine is logged and turned into nullptr, the same result
        // as having no engine, so callers have one failure to check for.
        return m_mediaEngine->createSession(media);
    } catch (const std::exception &error) {
        m_log.e(QStringLiteral("SipUserAgent:createMedia: ") + QString::fromUtf8(error.what()));
    }
    return nullptr;
}

void SipUserAgentPrivate::callEnded(SipCall *call)
{
    // An ended call lingers a while: late requests of its dialog (a NOTIFY after a transfer, a
    // repeated BYE) still find it, and holders of its pointer see it ended rather than dangling.
    for (auto &entry : m_calls) {
        if (entry->call.get() != call)
            continue;
        // The timer belongs to the entry it will erase. The lambda only compares the address of
        // `call` and never reads through it, so it does no harm if the call is no longer in the
        // list.
        entry->reap = m_time.timers->singleShot(m_settings.timers.timeout(), &q, [this, call] {
            std::erase_if(m_calls, [call](const std::unique_ptr<CallEntry> &e) { return e->call.get() == call; });
            if (m_calls.empty())
                releaseFreedMemory(); // the last ended call is forgotten
        });
        return;
    }
}

void SipUserAgentPrivate::endCalls()
{
    // Raised before the first terminate and lowered after the last, so isStoppingCalls() is true
    // for whatever the calls report in between.
    m_stoppingCalls = true;
    for (SipCall *call : calls())
        m_log.guarded("SipUserAgent:stop:call", [&] { call->terminate({}); });
    m_stoppingCalls = false;
}

void SipUserAgentPrivate::restoreCalls()
{
    for (SipCallPrivate *call : liveCalls())
        m_log.guarded("SipUserAgent:transportRestored", [&] { call->transportRestored(); });
}

SipCallPrivate *SipUserAgentPrivate::findCall(const SipMessage &message) const
{
    // Searches lingering ended calls too, unlike liveCalls(). The oldest matching entry wins, and
    // nullptr means that no call claims the message.
    for (const auto &entry : m_calls)
        if (entry->d->belongsTo(message))
            return entry->d;
    return nullptr;
}

void SipUserAgentPrivate::setRequestHandler(const std::string &method, const char *label, RequestHandler handler)
{
    // `label` is captured as a bare pointer and must outlive the handler; the callers here pass
    // string literals. Setting a method a second time replaces its handler.
    m_handlers[method] = [this, label, handler](const std::shared_ptr<SipServerTransaction> &transaction) {
        m_log.guarded(label, [&] { (this->*handler)(transaction); });
    };
}

void SipUserAgentPrivate::installCallHandlers()
{
    setRequestHandler("INVITE", "SipUserAgent:invite", &SipUserAgentPrivate::handleInvite);
    setRequestHandler("ACK", "SipUserAgent:ack", &SipUserAgentPrivate::handleAck);
    setRequestHandler("CANCEL", "SipUserAgent:cancel", &SipUserAgentPrivate::handleCancel);
    for (const char *method : {"BYE", "UPDATE", "REFER", "NOTIFY", "INFO"})
        setRequestHandler(method, "SipUserAgent:inDialog", &SipUserAgentPrivate::handleInDialog);
}

void SipUserAgentPrivate::handleInvite(const std::shared_ptr<SipServerTransaction> &transaction)
{
    const SipMessage &request = transaction->request();
    // A tag in To marks a request inside an existing dialog (a re-INVITE), which goes to its call.
    // Only an INVITE without one can start a new call.
    auto to = request.to();
    if (to && !to->tag().empty()) {
        handleInDialog(transaction);
        return;
    }
    m_log.d(QStringLiteral("SipUserAgent:handleInvite"));
    // One tag serves every refusal below and the trial dialog at the end. The new call is not
    // given it.
    const std::string toTag = sipRandomToken(10);
    auto refuse = [&](int status, std::string_view header = {}, std::string_view value = {}) {
        SipMessage response = makeResponseTo(request, status, {}, toTag);
        if (!header.empty())
            response.addHeader(header, value);
        transaction->respond(response);
    };
    if (!m_started || m_stopping || !m_mediaEngine) {
        refuse(503);
        return;
    }
    // A repeat of an INVITE we already took (another branch, the same dialog-forming request).
    const auto live = liveCalls();
    // Only live calls are asked, so a lingering ended call cannot make a new INVITE look like a
    // repeat.
    if (std::any_of(live.begin(), live.end(), [&](SipCallPrivate *call) { return call->isInviteRepeat(request); })) {
        refuse(482);
        return;
    }
    SipCallPrivate *replaced = nullptr;
    if (request.hasHeader(SipHeaderId::replaces)) {
        // One of our established dialogs, else 481.
        if (auto target = parseReplaces(request.header(SipHeaderId::replaces)))
            for (SipCallPrivate *candidate : live)
                if (candidate->isReplacedBy(*target))
                    replaced = candidate;
        // Still null when the header could not be parsed or when no live call matches; both get
        // 481 rather than ringing as an ordinary new call.
        if (!replaced) {
            refuse(481);
            return;
        }
    }
    // An INVITE may legally leave the offer to the answering side, but here it must carry one,
    // because the checks below need its audio and codecs before anyone is rung.
    if (request.body().empty() || !isSdp(request)) {
        refuse(488, "Warning", "399 merrow \"no session description\"");
        return;
    }
    auto offer = SdpSession::parse(request.body());
    if (!offer) {
        refuse(488, "Warning", "399 merrow \"unreadable session description\"");
        return;
    }
    if (!offer->audio()) {
        refuse(488, "Warning", "304 merrow \"no audio\"");
        return;
    }
    // An offer our media can't answer is refused now, before anyone is rung.
    if (const std::string reason = unusableReason(forMediaEngine(*offer, nullptr)); !reason.empty()) {
        refuse(488, "Warning", "399 merrow \"" + reason + "\"");
        return;
    }
    // No session timer asked for is fine, and so is an interval equal to the minimum. A shorter
    // one gets 422, with Min-SE telling the caller what to ask for when it tries again.
    if (auto expires = sessionExpires(request); expires && expires->first < kMinSessionExpires) {
        refuse(422, "Min-SE", std::to_string(kMinSessionExpires));
        return;
    }
    // A trial run: the dialog is built only to see that the request can form one, then thrown
    // away. Failing here costs a 400 instead of a half-made call.
    if (!SipDialog::fromUasRequest(request, toTag, toStd(m_settings.contactUri))) {
        refuse(400);
        return;
    }
    auto call = std::make_unique<SipCallPrivate>(*this, SipCallDirection::incoming);
    SipCallPrivate &d = *call;
    addCall(std::move(call));
    // Runs last, with the call already listed. `replaced` is null unless the INVITE carried a
    // Replaces header that matched.
    d.startIncoming(transaction, replaced);
}

void SipUserAgentPrivate::handleAck(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // An ACK no dialog claims is dropped.
    if (SipCallPrivate *call = findCall(transaction->request()))
        call->receiveAck(transaction->request());
}

void SipUserAgentPrivate::handleCancel(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // A CANCEL belongs to a pending INVITE rather than to a dialog, so the calls are asked with
    // isCancelledBy instead of findCall. The call that claims it takes over the transaction; 481
    // is sent only when none does.
    for (const auto &entry : m_calls) {
        if (entry->d->isCancelledBy(transaction->request())) {
            entry->d->receiveCancel(transaction);
            return;
        }
    }
    transaction->respond(481);
}

void SipUserAgentPrivate::handleInDialog(const std::shared_ptr<SipServerTransaction> &transaction)
{
    // Lingering calls are found as well, so a late BYE reaches its call instead of drawing a 481.
    if (SipCallPrivate *call = findCall(transaction->request())) {
        call->receiveRequest(transaction);
        return;
    }
    transaction->respond(481);
}

void SipUserAgentPrivate::handleStrayResponse(const SipMessage &response)
{
    // A repeated 2xx to an INVITE whose transaction has ended: its ACK is sent again.
    auto cseq = response.cseq();
    // Lets through only 200 to 299 for an INVITE: a stray 180 or 486, or a response without a
    // readable CSeq, is dropped.
    if (!cseq || cseq->method != "INVITE" || response.status() < 200 || response.status() >= 300)
        return;
    for (const auto &entry : m_calls) {
        // Ended calls are searched too, so a 2xx repeated after a quick hang-up still reaches the
        // call that must acknowledge it.
        if (entry->d->ownsInviteResponse(response)) {
            entry->d->receiveRepeated2xx(response);
            return;
        }
    }
}

} // namespace merrow::sip
