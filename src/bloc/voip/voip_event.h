#pragma once

#include "sip/sip_types.h"

#include <QString>

#include <memory>
#include <variant>

namespace merrow {

class SipStackCall;

// The events of the call controller, a closed set (VoIPEvent below). Views and other controllers
// send the control events; the controller's SIP stack listener turns each report of the stack into
// one event; the controller's timers send the ticks and the restarts.

// An action on one call.
struct ControlVoIPEvent {
    explicit ControlVoIPEvent(QString callId) : id(std::move(callId)) {}
    QString id;
};

#define MERROW_CONTROL_EVENT(Name)                                                                                     \
    struct Name : ControlVoIPEvent {                                                                                   \
        using ControlVoIPEvent::ControlVoIPEvent;                                                                      \
    }

MERROW_CONTROL_EVENT(AcceptCallControlVoIPEvent);
MERROW_CONTROL_EVENT(DeclineCallControlVoIPEvent);
MERROW_CONTROL_EVENT(EndCallControlVoIPEvent);
MERROW_CONTROL_EVENT(HoldCallControlVoipEvent);
MERROW_CONTROL_EVENT(UnholdCallControlVoipEvent);
MERROW_CONTROL_EVENT(MuteCallControlVoipEvent);
MERROW_CONTROL_EVENT(UnmuteCallControlVoipEvent);
MERROW_CONTROL_EVENT(ChangeActiveControlVoipEvent);

#undef MERROW_CONTROL_EVENT

// The SIP stack reported a step of one call.
struct CallReportedVoipEvent {
    std::shared_ptr<SipStackCall> call;
    sip::SipCallState state;
};
struct RegistrationReportedVoipEvent {
    sip::SipRegistrationState state;
};
struct TransportReportedVoipEvent {
    sip::SipTransportState state;
};
// A call is over: it leaves the calls (each call of "end all", one after the other).
struct EndCallVoIPEvent {
    QString id;
    QString number;
};
// An incoming MESSAGE, as its text.
struct MessageReceivedVoipEvent {
    QString request;
};
// The caller-data cache changed: the calls take what it knows now.
struct CallerDataChangedVoipEvent {};

struct TickCallVoipEvent {};
// A full restart of the SIP user agent.
struct ReconnectVoIPEvent {};
struct EndAllCallsVoIPEvent {};
struct IsDeepLinkCallEvent {};

struct CallTheNumberVoipEvent {
    QString number;
    QString clientId; // the callee's web client id; empty when unknown
};
struct BlindTransferVoipEvent {
    QString number;
};
// Joins the held call `id` with the active call.
struct AttendedTransferTheNumberVoipEvent {
    QString id;
};
struct SendDTMFVoipEvent {
    QString value;
};
struct SetClientDataFromTelephonyEvent {
    QString number;
    QString clientId;
    QString from;
    QString to;
};
struct SetActiveCallNumberAfterTransferEvent {
    QString number;
    QString newNumber;
};
// The answer to an attended transfer's REFER.
struct AttendedTransferResultVoipEvent {
    QString activeId;
    QString heldId;
    int status = 0;
};

using VoIPEvent =
    std::variant<CallReportedVoipEvent, RegistrationReportedVoipEvent, TransportReportedVoipEvent,
                 MessageReceivedVoipEvent, CallerDataChangedVoipEvent, AcceptCallControlVoIPEvent,
                 DeclineCallControlVoIPEvent, EndCallControlVoIPEvent, HoldCallControlVoipEvent,
                 UnholdCallControlVoipEvent, MuteCallControlVoipEvent, UnmuteCallControlVoipEvent,
                 ChangeActiveControlVoipEvent, TickCallVoipEvent, ReconnectVoIPEvent, EndAllCallsVoIPEvent,
                 IsDeepLinkCallEvent, EndCallVoIPEvent, CallTheNumberVoipEvent, BlindTransferVoipEvent,
                 AttendedTransferTheNumberVoipEvent, SendDTMFVoipEvent, SetClientDataFromTelephonyEvent,
                 SetActiveCallNumberAfterTransferEvent, AttendedTransferResultVoipEvent>;

} // namespace merrow
