/*
 * Decides whether a new call may be placed and words the refusal; callRefusal picks one reason,
 * and callRefusalText turns it into the alert.
 */
#include "bloc/voip/outgoing_call_rules.h"

#include "core/translations.h"

namespace merrow {

CallRefusal callRefusal(const VoIPState &state, bool canPlaceCalls)
{
    // The limit is tested first: at the limit and offline, maxCalls is reported.
    if (state.disableOutgoingCall())
        return CallRefusal::maxCalls;
    if (!canPlaceCalls)
        return CallRefusal::noConnection;
    return CallRefusal::none;
}

QString callRefusalText(CallRefusal refusal)
{
    switch (refusal) {
    case CallRefusal::maxCalls:
        return tr("You have reached maximum active calls");
    case CallRefusal::noConnection:
        return tr("No connection with PBX servers. The call was not placed.");
    case CallRefusal::none:
        break;
    }
    return {};
}

} // namespace merrow
