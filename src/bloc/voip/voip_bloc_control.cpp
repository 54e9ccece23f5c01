// The call controller's handlers for what views and other controllers ask of the calls.

#include "bloc/voip/voip_bloc.h"

#include "core/app_logs.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"

#include <stdexcept>

namespace merrow {

void VoIPBloc::actOnCall(const char *label, const QString &id, const std::function<void(ExtendedCall &)> &action)
{
    try {
        if (ExtendedCall *call = state().calls().find(id); call && call->call)
            action(*call);
        emit(state().copyWith({}));
    } catch (...) {
        log().e(QStringLiteral("VoIPBloc:") + QLatin1String(label) + QStringLiteral(": id:") + id
                    + QStringLiteral(" calls:") + QString::number(state().calls().size()),
                std::current_exception());
    }
}

void VoIPBloc::endCall(const QString &id)
{
    try {
        const auto &active = state().activeCall;
        const bool activeConfirmed =
            active && active->call && active->call->lastState().state == SipStackCallStateKind::confirmed;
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
        log().e(QStringLiteral("VoIPBloc:_endCallControlVoIPEvent: id:") + id + QStringLiteral(" calls:")
                    + QString::number(state().calls().size()),
                std::current_exception());
    }
}

void VoIPBloc::registerCallControlHandlers()
{
    on<AcceptCallControlVoIPEvent>(QStringLiteral("VoIPBloc:_acceptCallControlVoIPEvent"),
                                   [this](const AcceptCallControlVoIPEvent &e) {
                                       log().d(QStringLiteral("VoIPBloc:_acceptCallControlVoIPEvent"));
                                       add(HoldCallControlVoipEvent(state().previousActiveCallId));
                                       add(UnmuteCallControlVoipEvent(e.id));
                                       ExtendedCall *call = state().calls().find(e.id);
                                       if (!call || !call->call)
                                           return;
                                       call->call->answer(m_deps.sip.getCallOptions());
                                       emit(state().copyWith({.callingCallId = e.id}));
                                   });

    on<DeclineCallControlVoIPEvent>(QStringLiteral("VoIPBloc:_declineCallControlVoIPEvent"),
                                    [this](const DeclineCallControlVoIPEvent &e) {
                                        log().d(QStringLiteral("VoIPBloc:_declineCallControlVoIPEvent id:") + e.id);
                                        if (ExtendedCall *call = state().calls().find(e.id); call && call->call)
                                            call->call->session().terminate(486);
                                    });

    on<EndCallControlVoIPEvent>(QStringLiteral("VoIPBloc:_endCallControlVoIPEvent"),
                                [this](const EndCallControlVoIPEvent &e) {
                                    log().d(QStringLiteral("VoIPBloc:_endCallControlVoIPEvent"));
                                    endCall(e.id);
                                });

    on<HoldCallControlVoipEvent>(
        QStringLiteral("VoIPBloc:_holdCallControlVoipEvent"), [this](const HoldCallControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_holdCallControlVoipEvent id:") + e.id);
            actOnCall("_holdCallControlVoipEvent", e.id, [](ExtendedCall &call) { call.call->hold(); });
        });
    on<UnholdCallControlVoipEvent>(
        QStringLiteral("VoIPBloc:_unholdCallControlVoipEvent"), [this](const UnholdCallControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_unholdCallControlVoipEvent"));
            actOnCall("_unholdCallControlVoipEvent", e.id, [](ExtendedCall &call) { call.call->unhold(); });
        });
    on<MuteCallControlVoipEvent>(
        QStringLiteral("VoIPBloc:_muteCallControlVoipEvent"), [this](const MuteCallControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_muteCallControlVoipEvent"));
            actOnCall("_muteCallControlVoipEvent", e.id, [](ExtendedCall &call) { call.call->mute(true, false); });
        });
    on<UnmuteCallControlVoipEvent>(
        QStringLiteral("VoIPBloc:_unmuteCallControlVoipEvent"), [this](const UnmuteCallControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_unmuteCallControlVoipEvent"));
            actOnCall("_unmuteCallControlVoipEvent", e.id, [](ExtendedCall &call) { call.call->unmute(true, true); });
        });

    on<ChangeActiveControlVoipEvent>(
        QStringLiteral("VoIPBloc:_changeActiveControlVoipEvent"), [this](const ChangeActiveControlVoipEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_changeActiveControlVoipEvent"));
            const CallMap &calls = state().calls();
            if (calls.isEmpty())
                return;
            const auto active = state().activeCall;
            if (calls.size() > 1 && active) {
                add(HoldCallControlVoipEvent(active->id));
                add(UnholdCallControlVoipEvent(e.id));
            } else if (calls.size() == 1) {
                add(UnholdCallControlVoipEvent(e.id));
            }
            const ExtendedCall *chosen = calls.find(e.id);
            if (!chosen) {
                log().e(QStringLiteral("VoIPBloc:_changeActiveControlVoipEvent: id:") + e.id + QStringLiteral(" calls:")
                            + QString::number(calls.size()),
                        QStringLiteral("no such call"));
                return;
            }
            VoIPState::Changes changes{.id = e.id, .clientId = cachedClientId(chosen->number), .activeCallId = e.id};
            if (active)
                changes.previousActiveCallId = active->id;
            emit(state().copyWith(changes));
        });

    on<CallTheNumberVoipEvent>(QStringLiteral("VoIPBloc:_callTheNumberVoipEvent"),
                               [this](const CallTheNumberVoipEvent &e) {
                                   log().d(QStringLiteral("VoIPBloc:_callTheNumberVoipEvent"));
                                   add(SetClientDataFromTelephonyEvent{e.number, e.clientId, {}, {}});
                                   if (!e.clientId.isEmpty())
                                       m_placedClientIds.insert(e.number, e.clientId);
                                   m_deps.sip.callTo(e.number);
                               });

    on<BlindTransferVoipEvent>(QStringLiteral("VoIPBloc:_blindTransferVoipEvent"),
                               [this](const BlindTransferVoipEvent &e) {
                                   log().d(QStringLiteral("VoIPBloc:_blindTransferVoipEvent"));
                                   const auto &active = state().activeCall;
                                   if (!active || !active->call)
                                       return;
                                   if (!active->call->refer(e.number))
                                       throw std::runtime_error("the call is not established: no REFER was sent");
                               });

    on<AttendedTransferTheNumberVoipEvent>(QStringLiteral("VoIPBloc:_attendedTransferTheNumberVoipEvent"),
                                           [this](const AttendedTransferTheNumberVoipEvent &e) {
                                               log().d(QStringLiteral("VoIPBloc:_attendedTransferTheNumberVoipEvent"));
                                               attendedTransfer(e.id);
                                           });
    on<AttendedTransferResultVoipEvent>(
        QStringLiteral("VoIPBloc:_attendedTransferResultVoipEvent"), [this](const AttendedTransferResultVoipEvent &e) {
            if (e.status >= 200 && e.status < 300) {
                add(EndCallControlVoIPEvent(e.activeId));
                add(EndCallControlVoIPEvent(e.heldId));
                return;
            }
            log().w(QStringLiteral("VoIPBloc:_attendedTransferResultVoipEvent: the REFER was refused: ")
                    + QString::number(e.status));
            emit(state().copyWith({.transferFailureStatus = e.status}));
        });

    on<SendDTMFVoipEvent>(QStringLiteral("VoIPBloc:_sendDTMFVoipEvent"), [this](const SendDTMFVoipEvent &e) {
        log().d(QStringLiteral("VoIPBloc:_sendDTMFVoipEvent"));
        const auto &active = state().activeCall;
        if (!active || !active->call || active->extendedStatus != ExtendedCallStatuses::progress)
            return;
        if (!active->call->sendDtmf(e.value))
            log().w(QStringLiteral("VoIPBloc:_sendDTMFVoipEvent: the call has no DTMF sender"));
    });

    on<EndAllCallsVoIPEvent>(QStringLiteral("VoIPBloc:_endAllCallsVoIPEvent"), [this](const EndAllCallsVoIPEvent &) {
        log().d(QStringLiteral("VoIPBloc:_endAllCallsVoIPEvent"));
        for (const auto &call : std::vector(state().calls().entries())) {
            add(EndCallControlVoIPEvent(call->id));
            add(EndCallVoIPEvent(call->id, call->number));
        }
    });

    on<ReconnectVoIPEvent>(QStringLiteral("VoIPBloc:_reconnectVoIPEvent"), [this](const ReconnectVoIPEvent &) {
        log().d(QStringLiteral("VoIPBloc:_reconnectVoIPEvent"));
        m_deps.sip.dispose();
        m_deps.sip.connect(this);
    });

    on<SetClientDataFromTelephonyEvent>(
        QStringLiteral("VoIPBloc:_setClientDataFromTelephonyEvent"), [this](const SetClientDataFromTelephonyEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_setClientDataFromTelephonyEvent"));
            m_deps.telephonyData.setTelephonyData(e.number, TelephonyData{e.clientId, e.from, e.to, e.number, {}});
        });

    on<SetActiveCallNumberAfterTransferEvent>(
        QStringLiteral("VoIPBloc:_setActiveCallNumberAfterTransferEvent"),
        [this](const SetActiveCallNumberAfterTransferEvent &e) {
            log().d(QStringLiteral("VoIPBloc:_setActiveCallNumberAfterTransferEvent"));
            if (const auto &active = state().activeCall; active && active->number == e.number)
                active->number = e.newNumber;
        });

    on<IsDeepLinkCallEvent>(QStringLiteral("VoIPBloc:_isDeepLinkCallEvent"), [this](const IsDeepLinkCallEvent &) {
        log().d(QStringLiteral("VoIPBloc:_isDeepLinkCallEvent"));
        emit(state().copyWith({.isDeepLinkCall = true}));
    });
}

// Joins the held call `heldId` with the active call: one of the two sessions sends a REFER with
// Replaces for the other's dialog; both calls end once the far end accepts it.
void VoIPBloc::attendedTransfer(const QString &heldId)
{
    const ExtendedCall *held = state().calls().find(heldId);
    const auto active = state().activeCall;
    if (!held || !held->call || !active || !active->call)
        throw std::runtime_error("an attended transfer needs the held call and an active call");
    SipStackSession &e = held->call->session();
    SipStackSession &a = active->call->session();
    const bool eOut = e.direction() == QLatin1String("outgoing");
    const bool aOut = a.direction() == QLatin1String("outgoing");
    SipStackSession *replaced = nullptr;
    SipStackSession *sender = nullptr;
    if (eOut && aOut) {
        replaced = &a;
        sender = &e;
    } else if (eOut || aOut) {
        replaced = eOut ? &e : &a;
        sender = eOut ? &a : &e;
    } else {
        replaced = &e;
        sender = &a;
    }
    CallTagReplaces replaces{replaced->callId(), replaced->fromTag(), replaced->toTag()};
    if (!eOut && !aOut)
        std::swap(replaces.from_tag, replaces.to_tag); // as the far end of that dialog sees them
    const QString referredBy = QStringLiteral("Referred-By:<sip:") + sender->remoteUser() + QLatin1Char('@')
        + m_deps.sipDomain + QLatin1Char('>');
    QPointer<VoIPBloc> self(this);
    const QString activeId = active->id;
    const bool sent =
        sender->refer(replaced->remoteUser(), replaces, {referredBy}, [self, activeId, heldId](int status) {
            if (self && !self->isClosed())
                self->add(AttendedTransferResultVoipEvent{activeId, heldId, status});
        });
    if (!sent) {
        log().w(QStringLiteral("VoIPBloc:_attendedTransferTheNumberVoipEvent: no REFER could be sent"));
        emit(state().copyWith({.transferFailureStatus = 0}));
    }
}

} // namespace merrow
