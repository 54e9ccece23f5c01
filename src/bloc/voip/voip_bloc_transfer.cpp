// The call controller's transfers: blind (REFER to a number) and attended (REFER with Replaces,
// joining the held call with the active one), and the number a transferred call shows.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/sip_stack.h"

#include <QPointer>

#include <stdexcept>

namespace merrow {

void VoIPBloc::handle(const BlindTransferVoipEvent &e)
{
    trace(e);
    const auto &active = state().activeCall;
    if (!active || !active->call)
        return;
    if (!active->call->refer(e.number))
        throw std::runtime_error("the call is not established: no REFER was sent");
}

// Joins the held call `e.id` with the active call: one of the two sessions sends a REFER with
// Replaces for the other's dialog; both calls end once the far end accepts it.
void VoIPBloc::handle(const AttendedTransferTheNumberVoipEvent &e)
{
    trace(e);
    const QString heldId = e.id;
    const ExtendedCall *held = state().calls().find(heldId);
    const auto active = state().activeCall;
    if (!held || !held->call || !active || !active->call)
        throw std::runtime_error("an attended transfer needs the held call and an active call");
    SipStackSession &h = held->call->session();
    SipStackSession &a = active->call->session();
    const bool hOut = held->call->direction() == sip::SipCallDirection::outgoing;
    const bool aOut = active->call->direction() == sip::SipCallDirection::outgoing;
    SipStackSession *replaced = nullptr;
    SipStackSession *sender = nullptr;
    if (hOut && aOut) {
        replaced = &a;
        sender = &h;
    } else if (hOut || aOut) {
        replaced = hOut ? &h : &a;
        sender = hOut ? &a : &h;
    } else {
        replaced = &h;
        sender = &a;
    }
    sip::SipReplaces replaces{.callId = replaced->callId(), .toTag = replaced->toTag(), .fromTag = replaced->fromTag()};
    if (!hOut && !aOut)
        std::swap(replaces.fromTag, replaces.toTag); // as the far end of that dialog sees them
    const QString referredBy = QStringLiteral("Referred-By:<sip:") + sender->remoteUser() + QLatin1Char('@')
        + m_deps.sipDomain + QLatin1Char('>');
    QPointer<VoIPBloc> self(this);
    const QString activeId = active->id;
    const bool sent =
        sender->refer(replaced->remoteUser(), replaces, {referredBy}, [self, activeId, heldId](int status) {
            if (self)
                self->add(AttendedTransferResultVoipEvent{activeId, heldId, status});
        });
    if (!sent) {
        log().w(labelOf(typeid(e)) + QStringLiteral(": no REFER could be sent"));
        emit(state().copyWith({.transferFailureStatus = 0}));
    }
}

void VoIPBloc::handle(const AttendedTransferResultVoipEvent &e)
{
    trace(e);
    if (e.status >= 200 && e.status < 300) {
        add(EndCallControlVoIPEvent(e.activeId));
        add(EndCallControlVoIPEvent(e.heldId));
        return;
    }
    log().w(labelOf(typeid(e)) + QStringLiteral(": the REFER was refused: ") + QString::number(e.status));
    emit(state().copyWith({.transferFailureStatus = e.status}));
}

// The notification channel says the active call now speaks for another number.
void VoIPBloc::handle(const SetActiveCallNumberAfterTransferEvent &e)
{
    trace(e);
    const auto &active = state().activeCall;
    if (!active || active->number != e.number)
        return;
    emit(state().copyWith({.id = active->id, .number = e.newNumber, .caller = callerData(e.newNumber)}));
}

} // namespace merrow
