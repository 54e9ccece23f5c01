#pragma once

#include <QString>

namespace merrow {

// The events of the call controller. Views and other controllers send the control events; the
// controller sends itself the lifecycle events when the SIP stack reports a call's steps. Events
// are plain structs (designated initialisers); the two bases carry the fields shared by many.
// A step of one call: its id and the number shown for it.
struct CallVoIPEvent {
    CallVoIPEvent(QString callId, QString callNumber) : id(std::move(callId)), number(std::move(callNumber)) {}
    QString id;
    QString number;
};

// An action on one call.
struct ControlVoIPEvent {
    explicit ControlVoIPEvent(QString callId) : id(std::move(callId)) {}
    QString id;
};

#define MERROW_CALL_EVENT(Name)                                                                                        \
    struct Name : CallVoIPEvent {                                                                                      \
        using CallVoIPEvent::CallVoIPEvent;                                                                            \
    }
#define MERROW_CONTROL_EVENT(Name)                                                                                     \
    struct Name : ControlVoIPEvent {                                                                                   \
        using ControlVoIPEvent::ControlVoIPEvent;                                                                      \
    }

MERROW_CALL_EVENT(IncomeCallVoIPEvent);   // a new incoming call rings
MERROW_CALL_EVENT(OutgoingCallVoIPEvent); // a call we placed started
MERROW_CALL_EVENT(ProgressCallVoIPEvent); // a call was answered
MERROW_CALL_EVENT(EndCallVoIPEvent);      // a call ended or failed
MERROW_CALL_EVENT(MuteCallVoipEvent);     // the stack reports a call muted
MERROW_CALL_EVENT(UnmuteCallVoipEvent);   // the stack reports a call unmuted

MERROW_CONTROL_EVENT(BusyCallControlVoipEvent); // the far end answered busy
MERROW_CONTROL_EVENT(AcceptCallControlVoIPEvent);
MERROW_CONTROL_EVENT(DeclineCallControlVoIPEvent);
MERROW_CONTROL_EVENT(EndCallControlVoIPEvent);
MERROW_CONTROL_EVENT(HoldCallControlVoipEvent);
MERROW_CONTROL_EVENT(UnholdCallControlVoipEvent);
MERROW_CONTROL_EVENT(MuteCallControlVoipEvent);
MERROW_CONTROL_EVENT(UnmuteCallControlVoipEvent);
MERROW_CONTROL_EVENT(ChangeActiveControlVoipEvent);

#undef MERROW_CALL_EVENT
#undef MERROW_CONTROL_EVENT

struct TickCallVoipEvent {};
// The SIP transport is connecting or connected; `connected` only for the latter.
struct TransportConnectedEvent {
    bool connected = true;
};
struct TransportDisconnectedEvent {};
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

} // namespace merrow
