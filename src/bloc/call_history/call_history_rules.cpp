/*
 * Computes what one row of the call history displays from a call record. The functions keep no
 * state and change nothing, so a view can call them at every repaint in any order.
 */
#include "bloc/call_history/call_history_rules.h"

#include "models/helpers/str_helper.h"

namespace merrow::call_history_rules {

namespace {
constexpr int kTitleLength = 40;
constexpr int kTimeLength = 16;
} // namespace

QString title(const CallAbstract &call)
{
    return StrHelper::ellipsis(kTitleLength, call.clientName.isEmpty() ? call.getFormattedCallerNumber()
                                                                       : call.clientName);
}

bool isTitleRed(const MyCall &call)
{
    return call.isNotSuccessFullCall();
}

QString directionPicture(const CallAbstract &call)
{
    // The internal direction breaks out to the last return, which also gives a picture to a value
    // outside the enumerators.
    switch (call.direction()) {
    case CallDirection::incoming:
        return QStringLiteral(":/assets/images/call_statuses_and_types/incoming.svg");
    case CallDirection::outgoing:
        return QStringLiteral(":/assets/images/call_statuses_and_types/outgoing.svg");
    case CallDirection::internal:
        break;
    }
    return QStringLiteral(":/assets/images/call_statuses_and_types/internal.svg");
}

QString callTime(const CallAbstract &call, const DateEnv &env)
{
    // For an unreadable date the first 16 characters remain: "2024-05-01 10:20:30" would show as
    // "2024-05-01 10:20". A shorter text is returned whole.
    return call.getCallTime(env).value_or(call.calldate.left(kTimeLength));
}

TessarinItem tessarinItem(const QString &clientId)
{
    if (clientId.isEmpty())
        return {QStringLiteral("No tessarin info"), false};
    return {QStringLiteral("Tessarin info"), true};
}

} // namespace merrow::call_history_rules
