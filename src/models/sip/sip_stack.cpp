#include "models/sip/sip_stack.h"

namespace merrow {

QString toString(SipStackCallStateKind kind)
{
    switch (kind) {
    case SipStackCallStateKind::initiation:
        return QStringLiteral("initiation");
    case SipStackCallStateKind::progress:
        return QStringLiteral("progress");
    case SipStackCallStateKind::accepted:
        return QStringLiteral("accepted");
    case SipStackCallStateKind::confirmed:
        return QStringLiteral("confirmed");
    case SipStackCallStateKind::ended:
        return QStringLiteral("ended");
    case SipStackCallStateKind::failed:
        return QStringLiteral("failed");
    case SipStackCallStateKind::hold:
        return QStringLiteral("hold");
    case SipStackCallStateKind::unhold:
        return QStringLiteral("unhold");
    case SipStackCallStateKind::muted:
        return QStringLiteral("muted");
    case SipStackCallStateKind::unmuted:
        return QStringLiteral("unmuted");
    case SipStackCallStateKind::stream:
        return QStringLiteral("stream");
    case SipStackCallStateKind::refer:
        return QStringLiteral("refer");
    }
    return QStringLiteral("unknown");
}

QString toString(const SipStackCallState &state)
{
    QString text = QStringLiteral("CallStateEnum.") + toString(state.state);
    if (state.causeStatus != 0)
        text += QStringLiteral(" cause:") + QString::number(state.causeStatus) + QLatin1Char(' ') + state.cause;
    if (state.responseStatus != 0)
        text += QStringLiteral(" response:") + QString::number(state.responseStatus);
    return text;
}

QString toString(const SipStackRegistrationState &state)
{
    QString text;
    switch (state.state) {
    case SipStackRegistrationKind::registered:
        text = QStringLiteral("registered");
        break;
    case SipStackRegistrationKind::unregistered:
        text = QStringLiteral("unregistered");
        break;
    case SipStackRegistrationKind::registrationFailed:
        text = QStringLiteral("registrationFailed");
        break;
    }
    if (state.causeStatus)
        text += QStringLiteral(" cause:") + QString::number(*state.causeStatus);
    if (!state.cause.isEmpty())
        text += QLatin1Char(' ') + state.cause;
    return text;
}

QString toString(const SipStackTransportState &state)
{
    switch (state.state) {
    case SipStackTransportKind::connecting:
        return QStringLiteral("connecting");
    case SipStackTransportKind::connected:
        return QStringLiteral("connected");
    case SipStackTransportKind::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

} // namespace merrow
