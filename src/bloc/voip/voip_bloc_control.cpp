// The call controller's handlers for what views and other controllers ask of the calls.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/sip_stack.h"

#include <stdexcept>

namespace merrow {

// Shared by the hold, unhold, mute and unmute handlers, which differ only in the action they pass.
// An exception from the action or the emit is logged here with the id and the number of calls.
template <class E>
void VoIPBloc::actOnCall(const E &event, const std::function<void(SipStackCall &)> &action)
{
    log().d(labelOf(typeid(event)) + QStringLiteral(" id:") + event.id);
    try {
        if (ExtendedCall *call = state().calls().find(event.id); call && call->call)
            action(*call->call);
        // No field changes, but the copy has a new identity, so it differs from the last state and
        // views can read the call afresh. It is emitted even when no call was found.
        emit(state().copyWith({}));
    } catch (...) {
        log().e(labelOf(typeid(event)) + QStringLiteral(": id:") + event.id + QStringLiteral(" calls:")
                    + QString::number(state().calls().size()),
                std::current_exception());
    }
}

// The active call's last report picks how call `id` ends, even when `id` names another call:
// hangup if the active one is confirmed, terminate otherwise. The record stays in the calls until
// a later event removes it.
void VoIPBloc::endCall(const QString &id)
{
    try {
        const auto &active = state().activeCall;
        const bool activeConfirmed =
            active && active->call && active->call->lastState().state == sip::SipCallStateKind::confirmed;
        ExtendedCall *call = state().calls().find(id);
        if (activeConfirmed) {
            if (call && call->call)
                call->call->hangup();
            return;
        }
        if (!call || !call->call)
            throw std::runtime_error("no such call");
        call->call->session().terminate(486);
    } catch (...) {
        log().e(labelOf(typeid(EndCallControlVoIPEvent)) + QStringLiteral(": id:") + id + QStringLiteral(" calls:")
                    + QString::number(state().calls().size()),
                std::current_exception());
    }
}

void VoIPBloc::handle(const EndCallControlVoIPEvent &e)
{
    trace(e);
    endCall(e.id);
}

void VoIPBloc::handle(const HoldCallControlVoipEvent &e)
{
    actOnCall(e, [](SipStackCall &call) { call.hold(); });
}

void VoIPBloc::handle(const UnholdCallControlVoipEvent &e)
{
    actOnCall(e, [](SipStackCall &call) { call.unhold(); });
}

void VoIPBloc::handle(const MuteCallControlVoipEvent &e)
{
    actOnCall(e, [](SipStackCall &call) { call.mute(true, false); });
}

void VoIPBloc::handle(const UnmuteCallControlVoipEvent &e)
{
    actOnCall(e, [](SipStackCall &call) { call.unmute(true, true); });
}

void VoIPBloc::handle(const ChangeActiveControlVoipEvent &e)
{
    trace(e);
    const CallMap &calls = state().calls();
    if (calls.isEmpty())
        return;
    const auto active = state().activeCall;
    // With calls A (active) and B, a change to B asks to hold A and unhold B, and publishes B as
    // active with A as the previous one. A lone call has no other to hold.
    if (calls.size() > 1 && active) {
        add(HoldCallControlVoipEvent(active->id));
        add(UnholdCallControlVoipEvent(e.id));
    } else if (calls.size() == 1) {
        add(UnholdCallControlVoipEvent(e.id));
    }
    // copyWith looks the active id up among the calls and would publish a null active call for an
    // unknown one, so such an id stops here.
    if (!calls.contains(e.id)) {
        log().e(labelOf(typeid(e)) + QStringLiteral(": id:") + e.id + QStringLiteral(" calls:")
                    + QString::number(calls.size()),
                QStringLiteral("no such call"));
        return;
    }
    VoIPState::Changes changes{.activeCallId = e.id};
    if (active)
        changes.previousActiveCallId = active->id;
    emit(state().copyWith(changes));
}

void VoIPBloc::handle(const SendDTMFVoipEvent &e)
{
    trace(e);
    const auto &active = state().activeCall;
    if (!active || !active->call || active->extendedStatus != ExtendedCallStatuses::progress)
        return;
    if (!active->call->sendDtmf(e.value))
        log().w(labelOf(typeid(e)) + QStringLiteral(": the call has no DTMF sender"));
}

// Ends every call and takes each off the calls, one after the other; the stack's later reports of
// their ends find nothing left to change.
void VoIPBloc::handle(const EndAllCallsVoIPEvent &e)
{
    trace(e);
    // Walks a copy of the list: all states share one list, and taking a call off it during the
    // loop would invalidate the iterators.
    for (const auto &call : std::vector(state().calls().entries())) {
        add(EndCallControlVoIPEvent(call->id));
        add(EndCallVoIPEvent{call->id, call->number});
    }
}

void VoIPBloc::handle(const EndCallVoIPEvent &e)
{
    trace(e);
    ended(e.id, e.number);
}

} // namespace merrow
