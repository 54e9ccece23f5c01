/*
 * Derives what the call bars show from a VoIPState: which bars appear, their total height, and
 * their texts and colours. computeBarLayout makes the choice of bars, and the height function goes
 * through it too, so the two cannot disagree. The call_bars functions then word and colour a
 * single call. Nothing is kept between calls; durations are worked out from the clock passed in.
 */
#include "bloc/voip/call_bar_layout.h"

#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"

namespace merrow {

// Lists the statuses that hide the bar, so a status added to the enum later shows it unless it is
// named here.
bool isRingingBarShown(const ExtendedCall &call)
{
    switch (call.extendedStatus) {
    case ExtendedCallStatuses::ended:
    case ExtendedCallStatuses::declined:
    case ExtendedCallStatuses::busy:
    case ExtendedCallStatuses::progress:
        return false;
    default:
        return true;
    }
}

CallBarLayout computeBarLayout(const VoIPState &state, bool showActive)
{
    CallBarLayout layout;
    const int calls = state.calls().size();
    const int ringing = state.callingCalls().size();
    const auto &active = state.activeCall;

    // The active call gets its own bar only in conversation; one still being set up can appear as
    // the ringing bar instead.
    if (active && active->extendedStatus == ExtendedCallStatuses::progress && showActive)
        layout.activeBar = active;

    // A single ringing call gets its own bar only while there are at most two calls. Beyond that
    // the waiting bar stands in for it, as the next condition is the exact opposite for ringing
    // calls, so the two never show together.
    if (ringing == 1 && calls <= 2) {
        const auto &call = state.callingCalls().entries().front();
        // Without the active call's own bar the ringing bar still shows a call ringing in over a
        // conversation, so it can be answered from the call screen.
        const bool overConversation = call->isIncoming() && active && !active->isIncoming();
        if ((showActive || overConversation) && isRingingBarShown(*call))
            layout.ringingBar = call;
    }

    // Three calls, or two ringing at once, collapse into one bar. With three calls, none ringing,
    // and the active one in conversation with showActive set, the active and waiting bars show: 2
    // * 60 = 120 high.
    if (calls > 2 || ringing > 1) {
        layout.waitingBar = true;
        layout.waitingCount = state.getWaitingCalls().size();
    }

    // Like the ringing bar, the held row gives way once there are more than two calls.
    const CallMap held = state.getWaitingCallsWithoutActive();
    if (held.size() == 1 && calls <= 2)
        layout.heldRow = held.entries().front();

    // Must come last, since barCount() reads the slots filled above.
    layout.height = layout.barCount() * CallBarLayout::kBarHeight;
    return layout;
}

int getCallWaitingCallListCallBarViewHeight(const VoIPState &state, bool showActive)
{
    return computeBarLayout(state, showActive).height;
}

bool canTransferToHeld(const VoIPState &state)
{
    return state.activeCall && state.activeCall->extendedStatus == ExtendedCallStatuses::progress
        && state.callingCalls().isEmpty();
}

namespace call_bars {

QString displayName(const TelephonyData &entry)
{
    return TransformerHelper::prettyDirectionTransformer(entry.name);
}

QString duration(const ExtendedCall &call, const Clock &clock)
{
    return TransformerHelper::prettyDurationTransformer(call.duration(clock));
}

QString activeBarSubtitle(const ExtendedCall &call, const Clock &clock)
{
    if (call.extendedStatus == ExtendedCallStatuses::progress)
        return duration(call, clock);
    return tr("Calling") + QStringLiteral("...");
}

QString ringingBarSubtitle(const ExtendedCall &call, const Clock &clock, int statusLength)
{
    // The cut applies to the status alone and before the time is added, so a small statusLength
    // never shortens the duration.
    const QString status = call.isIncoming() ? StrHelper::ellipsis(statusLength, tr("Incoming call")) : tr("Calling");
    return status + QLatin1Char(' ') + duration(call, clock);
}

QColor ringingBarColor(const ExtendedCall &call)
{
    return call.isIncoming() ? kIncomingColor : kCallColor;
}

QColor rowColor(const ExtendedCall &call)
{
    // Hold is tested first, so it decides the colour before the incoming test can.
    if (call.isHold())
        return kWaitingColor;
    return call.isIncoming() ? kIncomingColor : kCallColor;
}

QString rowSecondLine(const ExtendedCall &call, const Clock &clock, int statusLength)
{
    // The dots are added before the cut and therefore count towards statusLength, unlike the time
    // in ringingBarSubtitle.
    if (call.isIncoming())
        return StrHelper::ellipsis(statusLength, tr("Incoming call") + QStringLiteral(" ..."));
    if (call.isOutgoing())
        return tr("Calling") + QStringLiteral(" ...");
    return duration(call, clock);
}

QString rowStatus(const ExtendedCall &call, const Clock &clock, int statusLength)
{
    // The branches are tried in order, and the duration returns at once so that it escapes the cut
    // applied to the wordings.
    QString status;
    if (call.isIncoming())
        status = tr("Incoming call") + QLatin1Char(' ');
    else if (call.isOutgoing())
        status = tr("Calling") + QLatin1Char(' ');
    else if (call.isHold())
        status = tr("On hold");
    else
        return duration(call, clock); // the call in conversation is not on hold
    return StrHelper::ellipsis(statusLength, status);
}

QString transferNotice(const VoIPState &state)
{
    // Without an active call there is no number to name, so a fixed phrase takes its place.
    const QString target = state.activeCall ? TransformerHelper::prettyDirectionTransformer(state.activeCall->number)
                                            : QStringLiteral("unknown user");
    return QStringLiteral("Transfer to ") + target;
}

} // namespace call_bars

} // namespace merrow
