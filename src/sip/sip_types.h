#pragma once

// The values the user agent reports to its listeners.

#include <QString>

namespace merrow::sip {

enum class SipTransportStateKind { connecting, connected, disconnected };

struct SipTransportState {
    SipTransportStateKind state = SipTransportStateKind::disconnected;
    QString reason; // for disconnected: why ("close by local" when we closed it ourselves)
    int code = 0;   // WebSocket close code when the server closed it

    bool operator==(const SipTransportState &) const = default;
};

enum class SipRegistrationStateKind { registered, unregistered, registrationFailed };

struct SipRegistrationState {
    SipRegistrationStateKind state = SipRegistrationStateKind::unregistered;
    int statusCode = 0; // SIP status of the response that caused it; 0 when none (timeout, connection)
    QString reason;     // reason phrase, or what went wrong locally

    bool operator==(const SipRegistrationState &) const = default;
};

// Which side placed a call.
enum class SipCallDirection { incoming, outgoing };

// Who caused a reported step of a call: our user, the far end, or the user agent itself.
enum class SipOriginator { local, remote, system };

enum class SipCallStateKind {
    initiation,
    progress,
    accepted,
    confirmed,
    ended,
    failed,
    hold,
    unhold,
    muted,
    unmuted,
    stream,
    refer,
};

// One reported step of a call.
struct SipCallState {
    SipCallStateKind state = SipCallStateKind::initiation;
    SipOriginator originator = SipOriginator::local;
    int statusCode = 0; // failure cause status, or the provisional status for progress (180 ringing)
    QString reason;     // failure cause or reason phrase
    bool audio = true;  // for hold / mute reports
    bool video = false;

    bool operator==(const SipCallState &) const = default;
};

QString toString(SipTransportStateKind state);
QString toString(SipRegistrationStateKind state);
QString toString(SipCallStateKind state);
QString toString(SipCallDirection direction); // "incoming", "outgoing"
QString toString(SipOriginator originator);   // "local", "remote", "system"
QString toString(const SipTransportState &state);
QString toString(const SipRegistrationState &state);

inline const QString kSipCloseByLocal = QStringLiteral("close by local");

} // namespace merrow::sip
