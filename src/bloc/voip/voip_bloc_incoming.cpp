// The call controller's incoming calls: ringing in, the rules that refuse a call, answering and
// declining.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/general_player.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_stack.h"
#include "repositories/sipua_repository.h"
#include "repositories/user_repository.h"
#include "repositories/window_repository.h"

namespace merrow {

void VoIPBloc::incomingStep(const CallReportedVoipEvent &e, const QString &id, const QString &number)
{
    log().d(QStringLiteral("VoIPBloc:incoming: id:") + id + QStringLiteral(" number:") + number
            + QStringLiteral(" state:") + sip::toString(e.state.state));
    switch (e.state.state) {
    case sip::SipCallStateKind::initiation:
        ringIn(newRecord(e.call, number));
        return;
    case sip::SipCallStateKind::confirmed:
        m_player->stop();
        answered(id, number);
        return;
    case sip::SipCallStateKind::ended:
    case sip::SipCallStateKind::failed:
        // The sound stops only after kRingtoneStopDelay, while the call ends at once. The lambda
        // copies `id`, since the parameter is a reference that may be gone when the timer fires.
        m_delayedSoundStop = time().timers->singleShot(kRingtoneStopDelay, this, [this, id] { stopSoundFor(id); });
        ended(id, number);
        return;
    default:
        return;
    }
}

// The first rule that applies refuses the call: no user or one not online, too many calls, then a
// conversation under declineInbound. With kMaxCalls at 5, a call arriving beside 4 others makes 5
// and passes; beside 5 it makes 6 and is refused.
bool VoIPBloc::shouldDecline() const
{
    const std::optional<User> user = m_deps.users.getUser();
    if (!user || user->appStatus != AppStatus::online)
        return true;
    // Counting the new call, which joins the calls whatever the answer.
    if (state().calls().size() + 1 > VoIPState::kMaxCalls)
        return true;
    const auto &active = state().activeCall;
    return active && active->extendedStatus == ExtendedCallStatuses::progress
        && m_deps.settings.getSettings().voIPSettings.declineInbound;
}

// A new incoming call: refused by the rules, or ringing (the sound, the notification, the window)
// and shown as a ringing call.
void VoIPBloc::ringIn(const std::shared_ptr<ExtendedCall> &record)
{
    const QString label = labelOf(typeid(CallReportedVoipEvent));
    if (shouldDecline()) {
        log().d(QStringLiteral("VoIPBloc:incoming: offline user or count off calls more than 5 reject call "
                               "or settings decline inbound is true"));
        // The refused call must join the calls first, because the decline handler finds it there
        // by id to terminate its session. Without a callingCallId it is not added to the ringing
        // calls.
        emit(state().copyWith({.addedCall = record}));
        add(DeclineCallControlVoIPEvent(record->id));
        return;
    }
    const NotificationsAndSoundsSettings sounds = m_deps.settings.getSettings().notificationsAndSoundsSettings;
    m_player->setRingtoneVolume(sounds.ringtoneVolumeLevel);
    m_player->play(sounds.ringtoneFileName);
    startTicker();
    // The call rings whatever the desktop does with the toast or the window.
    try {
        m_deps.notifications.notify(QStringLiteral("Dear Manager"),
                                    QStringLiteral("You have an incoming call from ") + record->number);
    } catch (...) {
        log().e(label + QStringLiteral(": notification"), std::current_exception());
    }
    try {
        if (m_deps.window)
            m_deps.window->showAndFocus();
    } catch (...) {
        log().e(label + QStringLiteral(": window"), std::current_exception());
    }
    const auto &active = state().activeCall;
    // The active record can stay in the state after its call is over; the new call then takes its
    // place. Its id is found among the calls only once the emit below has added it.
    if (active
        && (active->extendedStatus == ExtendedCallStatuses::ended
            || active->extendedStatus == ExtendedCallStatuses::busy))
        add(ChangeActiveControlVoipEvent(record->id));
    record->extendedStatus = ExtendedCallStatuses::incoming;
    // copyWith adds the record before it looks up callingCallId, so one change can carry both; a
    // ringing id missing from the calls would make it throw.
    VoIPState::Changes changes{
        .addedCall = record, .callingCallId = record->id, .accountHost = accountHostOf(m_deps.users)};
    if (active)
        changes.previousActiveCallId = active->id;
    emit(state().copyWith(changes));
}

// Asks to hold the call that ringIn stored as the previous active one, then answers. The ringtone
// stops and the call counts as answered only when the stack reports `confirmed` to incomingStep.
void VoIPBloc::handle(const AcceptCallControlVoIPEvent &e)
{
    trace(e);
    add(HoldCallControlVoipEvent(state().previousActiveCallId));
    add(UnmuteCallControlVoipEvent(e.id));
    ExtendedCall *call = state().calls().find(e.id);
    if (!call || !call->call)
        return;
    call->call->answer(m_deps.sip.getCallOptions());
    emit(state().copyWith({.callingCallId = e.id}));
}

// Ends the session only; the record leaves the calls when the stack reports the end to
// incomingStep. An id without a stack call is just logged.
void VoIPBloc::handle(const DeclineCallControlVoIPEvent &e)
{
    log().d(labelOf(typeid(e)) + QStringLiteral(" id:") + e.id);
    if (ExtendedCall *call = state().calls().find(e.id); call && call->call)
        call->call->session().terminate(486);
}

} // namespace merrow
