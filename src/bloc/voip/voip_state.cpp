/*
 * Keeps the calls in lists shared by all states and derives each new state from the last.
 * initState makes the two lists once; copyWith edits them and their records in place, then copies
 * the remaining fields into a new object with a fresh identity. Comparing two states therefore
 * tells whether they are the same publication, not whether their calls differ. The waiting lists
 * are built anew on each request, but hold the same records.
 */
#include "bloc/voip/voip_state.h"

#include "core/clock.h"
#include "repositories/sip_stack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace merrow {

namespace {
std::uint64_t nextIdentity()
{
    static std::atomic<std::uint64_t> counter{0};
    // Adds before returning, so the first identity is 1 and none equals the 0 of a state not yet
    // filled in.
    return ++counter;
}
} // namespace

QString toString(ExtendedCallStatuses status)
{
    switch (status) {
    case ExtendedCallStatuses::init:
        return QStringLiteral("init");
    case ExtendedCallStatuses::incoming:
        return QStringLiteral("incoming");
    case ExtendedCallStatuses::outgoing:
        return QStringLiteral("outgoing");
    case ExtendedCallStatuses::progress:
        return QStringLiteral("progress");
    case ExtendedCallStatuses::busy:
        return QStringLiteral("busy");
    case ExtendedCallStatuses::declined:
        return QStringLiteral("declined");
    case ExtendedCallStatuses::ended:
        return QStringLiteral("ended");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn of a status left out.
    return QStringLiteral("unknown");
}

qint64 ExtendedCall::duration(const Clock &clock) const
{
    if (callStart == 0)
        return 0;
    const qint64 elapsed = clock.now().toMSecsSinceEpoch() - callStart;
    // Halves round up: 1499 ms gives 1, 1500 ms gives 2.
    return static_cast<qint64>(std::llround(static_cast<double>(elapsed) / 1000.0));
}

bool ExtendedCall::isHold() const
{
    return call && call->lastState().state == sip::SipCallStateKind::hold;
}

ExtendedCall *CallMap::find(const QString &id) const
{
    for (const Entry &call : m_calls)
        if (call->id == id)
            return call.get();
    return nullptr;
}

// Unlike find, this shares ownership, so an active call taken from here survives its removal from
// the calls.
CallMap::Entry CallMap::entry(const QString &id) const
{
    for (const Entry &call : m_calls)
        if (call->id == id)
            return call;
    return nullptr;
}

void CallMap::insert(Entry call)
{
    for (Entry &existing : m_calls)
        if (existing->id == call->id) {
            // The position stays but the record is swapped; holders of the old pointer, such as
            // activeCall, still see the old record.
            existing = std::move(call);
            return;
        }
    m_calls.push_back(std::move(call));
}

void CallMap::remove(const QString &id)
{
    m_calls.erase(std::remove_if(m_calls.begin(), m_calls.end(), [&](const Entry &call) { return call->id == id; }),
                  m_calls.end());
}

VoIPState VoIPState::initState()
{
    VoIPState state;
    state.m_calls = std::make_shared<CallMap>();
    state.m_callingCalls = std::make_shared<CallMap>();
    state.m_identity = nextIdentity();
    return state;
}

// Const, yet it changes the maps and records behind the shared pointers: a result that is not
// emitted has still changed the calls in every state.
VoIPState VoIPState::copyWith(const Changes &changes) const
{
    if (changes.addedCall)
        m_calls->insert(changes.addedCall);
    if (changes.id) {
        if (ExtendedCall *call = m_calls->find(*changes.id)) {
            if (changes.extendedStatus)
                call->extendedStatus = *changes.extendedStatus;
            if (changes.number)
                call->number = *changes.number;
            if (changes.callStart)
                call->callStart = *changes.callStart;
            if (changes.caller)
                call->caller = *changes.caller;
        }
    }
    if (changes.endedCallId) {
        m_calls->remove(*changes.endedCallId);
        m_callingCalls->remove(*changes.endedCallId);
    }
    if (changes.endedCallingCallId)
        m_callingCalls->remove(*changes.endedCallingCallId);
    if (changes.callingCallId) {
        auto call = m_calls->entry(*changes.callingCallId);
        if (!call)
            throw std::logic_error("VoIPState: a ringing call must be one of the calls");
        m_callingCalls->insert(std::move(call));
    }

    VoIPState next = *this;
    next.m_identity = nextIdentity();
    if (changes.kamailioTransportStatus)
        next.kamailioTransportStatus = *changes.kamailioTransportStatus;
    // An id not among the calls makes the active call null; the removals above leave it as it was.
    if (changes.activeCallId)
        next.activeCall = m_calls->entry(*changes.activeCallId);
    if (changes.previousActiveCallId)
        next.previousActiveCallId = *changes.previousActiveCallId;
    if (changes.activeCallsSessionTime)
        next.activeCallsSessionTime = *changes.activeCallsSessionTime;
    if (changes.accountHost)
        next.accountHost = *changes.accountHost;
    // Assigned without a check, unlike the fields above, so a value lasts for one state and the
    // next copy resets it.
    next.isDeepLinkCall = changes.isDeepLinkCall;
    next.transferFailureStatus = changes.transferFailureStatus;
    return next;
}

CallMap VoIPState::getWaitingCalls() const
{
    CallMap waiting;
    for (const auto &call : *m_calls) {
        // A held call can still have the status `progress`, so the stack's hold report is asked
        // too.
        const bool inConversation = call->extendedStatus == ExtendedCallStatuses::progress && !call->isHold();
        if (!inConversation)
            waiting.insert(call);
    }
    return waiting;
}

CallMap VoIPState::getWaitingCallsWithoutActive() const
{
    CallMap waiting;
    // With A active and held, B held and C ringing, only B is returned.
    for (const auto &call : *m_calls)
        if (call->isHold() && (!activeCall || call->id != activeCall->id))
            waiting.insert(call);
    return waiting;
}

} // namespace merrow
