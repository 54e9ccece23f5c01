#include "bloc/call/call_screen_rules.h"

#include "core/clock.h"
#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"
#include "repositories/sip_stack.h"

namespace merrow {

using Status = ExtendedCallStatuses;

namespace call_screen {

namespace {

bool isOneOf(const ExtendedCall *call, std::initializer_list<Status> statuses)
{
    if (!call)
        return false;
    for (Status status : statuses)
        if (call->extendedStatus == status)
            return true;
    return false;
}

sip::SipCallStateKind lastReport(const ExtendedCall &call)
{
    return call.call ? call.call->lastState().state : sip::SipCallStateKind::initiation;
}

// A caller-box line: shown in its display form when it is long enough to be a real line.
QString boxLine(const QString &line)
{
    return line.size() >= kMinExternalNumberLength ? TransformerHelper::prettyDirectionTransformer(line) : QString();
}

} // namespace

Colors colors(std::optional<ExtendedCallStatuses> status)
{
    const QColor white = Qt::white;
    const QColor green = QColor::fromRgba(0xFF59B75C);
    const QColor greenBox = QColor::fromRgba(0x9959B75C);
    const QColor blue = QColor::fromRgba(0xFF2F80ED);
    const QColor blueBox = QColor::fromRgba(0x992F80ED);
    const QColor endedGreen = QColor::fromRgba(0xFF4FA352);
    const QColor redBox = QColor::fromRgba(0xE5EB5757);
    if (!status)
        return {white, greenBox};
    switch (*status) {
    case Status::init:
        return {white, greenBox};
    case Status::progress:
        return {green, greenBox};
    case Status::incoming:
    case Status::outgoing:
        return {blue, blueBox};
    case Status::ended:
    case Status::busy:
        return {endedGreen, greenBox};
    case Status::declined:
        return {endedGreen, redBox};
    }
    return {white, greenBox};
}

std::vector<CallScreenAction> actions(const ExtendedCall *active)
{
    if (!active)
        return {};
    switch (active->extendedStatus) {
    case Status::progress: {
        const sip::SipCallStateKind report = lastReport(*active);
        return {CallScreenAction::sendSms, CallScreenAction::transferCall, CallScreenAction::hangupCall,
                report == sip::SipCallStateKind::muted ? CallScreenAction::unmute : CallScreenAction::mute,
                report == sip::SipCallStateKind::hold ? CallScreenAction::play : CallScreenAction::pause};
    }
    case Status::incoming:
        return {CallScreenAction::pickUpCall, CallScreenAction::hangupCall};
    case Status::outgoing:
        return {CallScreenAction::hangupCall};
    default:
        return {};
    }
}

std::vector<CallControl> controlsFor(CallScreenAction action, const ExtendedCall &call)
{
    using Kind = CallControl::Kind;
    const QString &id = call.id;
    switch (action) {
    case CallScreenAction::hangupCall:
        if (call.extendedStatus == Status::incoming)
            return {{Kind::decline, id}};
        if (isOneOf(&call, {Status::outgoing, Status::progress}))
            return {{Kind::end, id}};
        return {};
    case CallScreenAction::pickUpCall:
        // The control shows only while the call rings in; pressed late it ends a call that is
        // still being set up or talking rather than answering it twice.
        if (call.extendedStatus == Status::incoming)
            return {{Kind::accept, id}};
        if (isOneOf(&call, {Status::outgoing, Status::progress}))
            return {{Kind::end, id}};
        return {};
    case CallScreenAction::mute:
        return {{Kind::unhold, id}, {Kind::mute, id}};
    case CallScreenAction::unmute:
        return {{Kind::unmute, id}};
    case CallScreenAction::pause:
        return {{Kind::unmute, id}, {Kind::hold, id}};
    case CallScreenAction::play:
        return {{Kind::unhold, id}};
    case CallScreenAction::sendSms:
    case CallScreenAction::transferCall:
        return {};
    }
    return {};
}

QString statusTitle(const ExtendedCall *active)
{
    if (!active)
        return {};
    QString name = toString(active->extendedStatus);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString durationLine(const ExtendedCall *active, const Clock &clock)
{
    if (isOneOf(active, {Status::progress, Status::ended}))
        return TransformerHelper::prettyDurationTransformer(active->duration(clock));
    if (isOneOf(active, {Status::incoming, Status::outgoing}))
        return tr("Waiting") + QStringLiteral(" ... : ")
            + TransformerHelper::prettyDurationTransformer(active->duration(clock));
    return {};
}

QString lineLabel(const TelephonyData &entry)
{
    return entry.to.isEmpty() ? tr("From") : tr("To");
}

bool startsCloseTimer(const VoIPState &state, bool closeWindows)
{
    return isOneOf(state.activeCall.get(), {Status::ended, Status::declined, Status::busy}) && state.calls().isEmpty()
        && !closeWindows;
}

bool nextScrollFlag(bool flag, int offset, const ExtendedCall *active)
{
    if (!active)
        return flag;
    if (offset > kScrollShowActiveAbove && active->extendedStatus != Status::ended)
        return true;
    if (offset < kScrollHideActiveBelow)
        return false;
    return flag;
}

CallScreenSms smsTarget(const ExtendedCall &active, const TelephonyData &entry)
{
    return {TransformerHelper::clearedPhoneNumber(active.number),
            active.number.size() >= kMinExternalNumberLength ? entry.clientId : QString()};
}

bool canBlindTransfer(const VoIPState &state)
{
    return isOneOf(state.activeCall.get(), {Status::progress});
}

} // namespace call_screen

CallScreenModel CallScreenModel::of(const ExtendedCall *active, const TelephonyData &entry,
                                    const std::optional<QString> &host, const std::optional<QString> &routeNumber,
                                    const Clock &clock)
{
    using namespace call_screen;
    CallScreenModel model;
    const Colors screen = colors(active ? std::optional(active->extendedStatus) : std::nullopt);
    model.background = screen.background;
    model.callerBox = screen.callerBox;
    model.name = TransformerHelper::prettyDirectionTransformer(entry.name);
    if (entry.organizations && !entry.organizations->isEmpty()) {
        model.organizations = StrHelper::ellipsis(kOrganizationsLength, *entry.organizations);
        model.organizationsTooltip = *entry.organizations;
    }
    model.status = statusTitle(active);
    model.duration = durationLine(active, clock);
    model.line = lineLabel(entry) + QStringLiteral(": ") + host.value_or(QString());
    model.fromLine = boxLine(entry.from);
    model.toLine = boxLine(entry.to);
    if (isOneOf(active, {Status::incoming, Status::outgoing, Status::progress}))
        model.icon = CallerBoxIcon::outgoingCall;
    else if (isOneOf(active, {Status::ended, Status::declined}))
        model.icon = CallerBoxIcon::hangUp;
    model.actions = call_screen::actions(active);
    model.clearedNumber = active ? TransformerHelper::clearedPhoneNumber(active->number) : QString();
    const bool external = model.clearedNumber.size() >= kMinExternalNumberLength;
    model.showsCrm = active && external;
    model.infoNumber = routeNumber.value_or(model.clearedNumber);
    model.infoClientId = external ? entry.clientId : QString();
    return model;
}

} // namespace merrow
