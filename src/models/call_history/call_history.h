#pragma once

#include "core/json_read.h"
#include "models/helpers/date_helper.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrow {

// Which way a call went, from the service's call type.
enum class CallDirection { incoming, outgoing, internal };

// The common part of a call row of the call history.
struct CallAbstract {
    QString clientId;    // "client_id": the other party's web client id, empty when unknown
    QString calldate;    // "calldate": ISO-8601 date and time; local time when it names no zone
    QString caller;      // "caller" of own calls, "client" of missed calls
    QString dst;         // "dst": the called number
    QString callType;    // "call_type"
    QString disposition; // "disposition", e.g. "ANSWERED"
    QString clientName;  // "client_name": empty when the service knows no name

    bool operator==(const CallAbstract &) const = default;

    // "in" and "transitin" are incoming, "out" and "transitout" outgoing, anything else internal.
    CallDirection direction() const;
    // The other party: the caller of an incoming call, the called number otherwise.
    QString getCallerNumber() const;
    QString getClearedPhoneNumber() const;
    QString getFormattedCallerNumber() const;
    // `calldate` in the zone of `env`: "yyyy-MM-dd HH:mm", or only "HH:mm" when it is today there.
    // None when `calldate` cannot be read as a date and time.
    std::optional<QString> getCallTime(const DateEnv &env) const;
};

// One of the manager's own calls.
struct MyCall : CallAbstract {
    long long billsec = 0; // talk time in seconds

    bool operator==(const MyCall &) const = default;

    QString getDuration() const;
    // True unless the disposition is "ANSWERED", "PROPER" or "REPEATED".
    bool isNotSuccessFullCall() const;

    // Strict: the texts and "billsec" (an integer) are required; "client_name" may be null or
    // absent and is then empty, so that one nameless row does not fail the whole history.
    static MyCall fromJson(const Json &json);
};

// One missed call of the project.
struct MissedCall : CallAbstract {
    QString schemeName; // "scheme_name": the routing scheme of the call

    bool operator==(const MissedCall &) const = default;

    // Strict: the texts are required; "client_name" may be null or absent and is then empty.
    static MissedCall fromJson(const Json &json);
};

// Both lists of the call history, each newest first as the server sends it.
struct CallHistory {
    std::vector<MyCall> myCalls;
    std::vector<MissedCall> missedCalls;

    bool operator==(const CallHistory &) const = default;
};

} // namespace merrow
