/*
 * Turns the transport, registration, call, direction and originator values into text. The enum
 * overloads give the enumerator's own name; the two struct overloads start from those and add
 * details in parentheses when there are any.
 */
#include "sip/sip_types.h"

namespace merrow::sip {

QString toString(SipTransportStateKind state)
{
    // There is no default label, so compilers that check switches over enums can warn when a new
    // enumerator has no case here. The same holds for the other switches below.
    switch (state) {
    case SipTransportStateKind::connecting:
        return QStringLiteral("connecting");
    case SipTransportStateKind::connected:
        return QStringLiteral("connected");
    case SipTransportStateKind::disconnected:
        return QStringLiteral("disconnected");
    }
    // Reached only by a value that is no enumerator, such as a cast integer; the caller gets a
    // null string.
    return {};
}

QString toString(SipRegistrationStateKind state)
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

QString toString(SipCallStateKind state)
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

QString toString(SipCallDirection direction)
{
    switch (direction) {
    case SipCallDirection::incoming:
        return QStringLiteral("incoming");
    case SipCallDirection::outgoing:
        return QStringLiteral("outgoing");
    }
    return {};
}

QString toString(SipOriginator originator)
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

QString toString(const SipTransportState &state)
{
    // Gives "disconnected (close by local)", for example. The close code is left out, so log it
    // separately where it matters.
    QString out = toString(state.state);
    if (!state.reason.isEmpty())
        out += QStringLiteral(" (") + state.reason + QLatin1Char(')');
    return out;
}

QString toString(const SipRegistrationState &state)
{
    QString out = toString(state.state);
    // Status 403 with reason "Forbidden" gives "registrationFailed (403 Forbidden)". A reason
    // without a status prints the status as 0. The reason is filled in last, so a "%1" inside it
    // is not taken for a placeholder.
    if (state.statusCode || !state.reason.isEmpty())
        out += QStringLiteral(" (%1 %2)").arg(state.statusCode).arg(state.reason);
    return out;
}

} // namespace merrow::sip
