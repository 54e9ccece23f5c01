#pragma once

// The values the user agent reports to its listeners, and what callers give it. Header-only: the
// application names these types without linking the SIP library.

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

// The dialog an attended transfer replaces: its Call-ID and tags as the far end of it sees them.
struct SipReplaces {
    QString callId;
    QString toTag;
    QString fromTag;

    bool operator==(const SipReplaces &) const = default;
};

// Texts for logs: "incoming", "outgoing"; "local", "remote", "system"; the state names as declared.
inline QString toString(SipTransportStateKind state)
{
    switch (state) {
    case SipTransportStateKind::connecting:
        return QStringLiteral("connecting");
    case SipTransportStateKind::connected:
        return QStringLiteral("connected");
    case SipTransportStateKind::disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

inline QString toString(SipRegistrationStateKind state)
{
    switch (state) {
    case SipRegistrationStateKind::registered:
        return QStringLiteral("registered");
    case SipRegistrationStateKind::unregistered:
        return QStringLiteral("unregistered");
    case SipRegistrationStateKind::registrationFailed:
        return QStringLiteral("registrationFailed");
    }
    return {};
}

inline QString toString(SipCallStateKind state)
{
    switch (state) {
    case SipCallStateKind::initiation:
        return QStringLiteral("initiation");
    case SipCallStateKind::progress:
        return QStringLiteral("progress");
    case SipCallStateKind::accepted:
        return QStringLiteral("accepted");
    case SipCallStateKind::confirmed:
        return QStringLiteral("confirmed");
    case SipCallStateKind::ended:
        return QStringLiteral("ended");
    case SipCallStateKind::failed:
        return QStringLiteral("failed");
    case SipCallStateKind::hold:
        return QStringLiteral("hold");
    case SipCallStateKind::unhold:
        return QStringLiteral("unhold");
    case SipCallStateKind::muted:
        return QStringLiteral("muted");
    case SipCallStateKind::unmuted:
        return QStringLiteral("unmuted");
    case SipCallStateKind::stream:
        return QStringLiteral("stream");
    case SipCallStateKind::refer:
        return QStringLiteral("refer");
    }
    return {};
}

inline QString toString(SipCallDirection direction)
{
    switch (direction) {
    case SipCallDirection::incoming:
        return QStringLiteral("incoming");
    case SipCallDirection::outgoing:
        return QStringLiteral("outgoing");
    }
    return {};
}

inline QString toString(SipOriginator originator)
{
    switch (originator) {
    case SipOriginator::local:
        return QStringLiteral("local");
    case SipOriginator::remote:
        return QStringLiteral("remote");
    case SipOriginator::system:
        return QStringLiteral("system");
    }
    return {};
}

inline QString toString(const SipTransportState &state)
{
    QString out = toString(state.state);
    if (!state.reason.isEmpty())
        out += QStringLiteral(" (") + state.reason + QLatin1Char(')');
    return out;
}

inline QString toString(const SipRegistrationState &state)
{
    QString out = toString(state.state);
    if (state.statusCode || !state.reason.isEmpty())
        out += QStringLiteral(" (%1 %2)").arg(state.statusCode).arg(state.reason);
    return out;
}

inline QString toString(const SipCallState &state)
{
    QString out = toString(state.state) + QStringLiteral(" by ") + toString(state.originator);
    if (state.statusCode || !state.reason.isEmpty())
        out += QStringLiteral(" (%1 %2)").arg(state.statusCode).arg(state.reason);
    return out;
}

inline const QString kSipCloseByLocal = QStringLiteral("close by local");

} // namespace merrow::sip
