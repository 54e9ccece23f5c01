// The call controller's outgoing calls: placing one, its ringback and the far end's answer or busy.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/general_player.h"
#include "repositories/settings_repository.h"
#include "repositories/sip_stack.h"
#include "repositories/sipua_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

void VoIPBloc::outgoingStep(const CallReportedVoipEvent &e, const QString &id, const QString &number)
{
    const sip::SipCallState &state = e.state;
    log().d(QStringLiteral("VoIPBloc:outgoing: id:") + id + QStringLiteral(" number:") + number
            + QStringLiteral(" state:") + sip::toString(state.state));
    m_player->setRingtoneVolume(m_deps.settings.getSettings().notificationsAndSoundsSettings.ringtoneVolumeLevel);
    switch (state.state) {
    case sip::SipCallStateKind::initiation:
        dialOut(newRecord(e.call, number));
        return;
    case sip::SipCallStateKind::progress:
        // Only 180 (Ringing) starts the ringback; other provisional answers, such as 183, leave
        // the player as it is.
        if (state.statusCode == 180)
            m_player->playAsset(QStringLiteral("ringing.mp3"));
        return;
    case sip::SipCallStateKind::confirmed:
        m_player->stop();
        startTicker();
        answered(id, number);
        return;
    case sip::SipCallStateKind::ended:
    case sip::SipCallStateKind::failed:
        // The stop comes before busy(), whose own tone it could otherwise cut off.
        stopSoundFor(id);
        // The originator matters as well as the code: endCall itself can terminate with 486, and
        // such a local end must go to ended(), without a busy tone.
        if (state.statusCode == 486 && state.originator == sip::SipOriginator::remote)
            busy(id);
        else
            ended(id, number);
        return;
    default:
        return;
    }
}

// A call we placed started: it becomes the active call, the one in conversation going on hold.
void VoIPBloc::dialOut(const std::shared_ptr<ExtendedCall> &record)
{
    startTicker();
    const auto active = state().activeCall;
    if (active && active->extendedStatus == ExtendedCallStatuses::progress)
        add(HoldCallControlVoipEvent(active->id));
    record->extendedStatus = ExtendedCallStatuses::outgoing;
    // isDeepLinkCall falls back to false in a copyWith that does not give it, so the current value
    // is handed on. The record is added before the two ids are looked up, so one change can carry
    // all three.
    VoIPState::Changes changes{.addedCall = record,
                               .callingCallId = record->id,
                               .activeCallId = record->id,
                               .accountHost = accountHostOf(m_deps.users),
                               .isDeepLinkCall = state().isDeepLinkCall};
    if (active)
        changes.previousActiveCallId = active->id;
    emit(state().copyWith(changes));
}

// The far end answered busy: the busy tone, and the call leaves the calls.
void VoIPBloc::busy(const QString &id)
{
    log().d(QStringLiteral("VoIPBloc:busy: id:") + id);
    m_player->playAsset(QStringLiteral("busy.wav"));
    // copyWith sets the status before it removes the record, so the state's active call, if it is
    // this one, still reads `busy` after leaving the calls.
    emit(state().copyWith({.id = id,
                           .extendedStatus = ExtendedCallStatuses::busy,
                           .endedCallId = id,
                           .activeCallsSessionTime = nowMs()}));
    afterRemoval(true);
}

bool VoIPBloc::canPlaceCalls() const
{
    return !isClosed() && m_deps.sip.isConnected();
}

// Adds no record: the call joins the calls when the stack reports its initiation and dialOut runs.
// The caller data is stored before callTo so that it is there for that report.
void VoIPBloc::handle(const CallTheNumberVoipEvent &e)
{
    trace(e);
    if (!canPlaceCalls()) {
        log().w(QStringLiteral("VoIPBloc:callTheNumber: the SIP transport is not connected; no call placed"));
        return;
    }
    storeCallerData(e.number, e.clientId, {}, {});
    // An empty client id is not kept, so it cannot overwrite one stored earlier for the number.
    if (!e.clientId.isEmpty())
        m_placedClientIds.insert(e.number, e.clientId);
    m_deps.sip.callTo(e.number);
}

} // namespace merrow
