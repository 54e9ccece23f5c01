#pragma once

#include "models/telephony_data.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace merrow {

class Clock;
class SipStackCall;

// A call's status as the program sees it. `init` and `declined` are never set by the controller;
// views treat them like their neighbours.
enum class ExtendedCallStatuses { init, incoming, outgoing, progress, busy, declined, ended };
// "incoming", "progress"...: the call screen shows it as the call's status (call_screen::statusTitle),
// and logs name it so.
QString toString(ExtendedCallStatuses status);

// The SIP transport to the telephony server.
enum class KamailioTransportStatus { connected, disconnected };

// One call. The controller changes it in place, through VoIPState::copyWith only, and emits the
// result; every state shares the same records.
struct ExtendedCall {
    ExtendedCallStatuses extendedStatus = ExtendedCallStatuses::progress;
    QString id;
    QString number;
    // What the caller-data cache knows of the number (name, organisations, the lines, the web client
    // id): the controller fills it when the call arrives and whenever the cache or the number changes,
    // so views need no cache of their own.
    TelephonyData caller;
    std::shared_ptr<SipStackCall> call;
    qint64 callStart = 0; // ms since the epoch; set at creation and again when answered

    // Whole seconds since the start, rounded to the nearest; 0 before a start.
    qint64 duration(const Clock &clock) const;
    bool isOutgoing() const { return extendedStatus == ExtendedCallStatuses::outgoing; }
    bool isIncoming() const { return extendedStatus == ExtendedCallStatuses::incoming; }
    // The stack's last report for the call is hold.
    bool isHold() const;
};

// Calls by id, in the order they were added.
class CallMap {
public:
    using Entry = std::shared_ptr<ExtendedCall>;
    ExtendedCall *find(const QString &id) const;
    bool contains(const QString &id) const { return find(id) != nullptr; }
    void insert(Entry call); // replaces a record with the same id in its place
    void remove(const QString &id);
    void clear() { m_calls.clear(); }
    int size() const { return static_cast<int>(m_calls.size()); }
    bool isEmpty() const { return m_calls.empty(); }
    const std::vector<Entry> &entries() const { return m_calls; }
    Entry entry(const QString &id) const;
    std::vector<Entry>::const_iterator begin() const { return m_calls.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_calls.end(); }

private:
    std::vector<Entry> m_calls;
};

// The calls as the call controller publishes them. Every change is a new state object (states are
// equal only to themselves) sharing the two maps, which the controller changes in place through
// copyWith, each change followed by its emit: a state shows the current calls, not a snapshot.
class VoIPState {
public:
    static VoIPState initState();

    // Each field given changes the state, in this order: the new record, the record `id` (status,
    // number, start, caller data), the removals, the ringing calls, then the state's own fields.
    // `isDeepLinkCall` and `transferFailureStatus` hold only in the state that sets them.
    struct Changes {
        std::shared_ptr<ExtendedCall> addedCall; // joins the calls (replacing a record of its id)
        std::optional<QString> id;
        std::optional<ExtendedCallStatuses> extendedStatus;
        std::optional<QString> number;
        std::optional<qint64> callStart;
        std::optional<TelephonyData> caller;
        std::optional<QString> endedCallId;
        std::optional<QString> endedCallingCallId;
        std::optional<QString> callingCallId;
        std::optional<KamailioTransportStatus> kamailioTransportStatus;
        std::optional<QString> activeCallId;
        std::optional<QString> previousActiveCallId;
        std::optional<qint64> activeCallsSessionTime;
        std::optional<QString> accountHost;
        bool isDeepLinkCall = false;
        std::optional<int> transferFailureStatus;
    };
    VoIPState copyWith(const Changes &changes) const;

    CallMap &calls() const { return *m_calls; }
    CallMap &callingCalls() const { return *m_callingCalls; }
    KamailioTransportStatus kamailioTransportStatus = KamailioTransportStatus::connected;
    std::shared_ptr<ExtendedCall> activeCall;
    QString previousActiveCallId;
    qint64 activeCallsSessionTime = 0;
    // The signed-in account's site: the call screen's caller box names the line "To: host".
    QString accountHost;
    bool isDeepLinkCall = false;
    // An attended transfer failed: the REFER's final status (0 when it got no answer), in the state
    // that reports it only.
    std::optional<int> transferFailureStatus;

    // The ringing calls and the held ones (every call not in conversation).
    CallMap getWaitingCalls() const;
    // The held calls other than the active one.
    CallMap getWaitingCallsWithoutActive() const;
    // Five calls is the most the program starts.
    bool disableOutgoingCall() const { return m_calls->size() >= kMaxCalls; }
    static constexpr int kMaxCalls = 5;

    // Identity: a state equals only itself (and its copies as a value).
    bool operator==(const VoIPState &other) const { return m_identity == other.m_identity; }

private:
    VoIPState() = default;
    std::shared_ptr<CallMap> m_calls;
    std::shared_ptr<CallMap> m_callingCalls;
    std::uint64_t m_identity = 0;
};

} // namespace merrow
