/*
 * Answers navigation questions and places calls for the views, checking first that the navigator
 * or call controller still exists.
 */
#include "views/call_view_context.h"

#include "bloc/voip/outgoing_call_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"

namespace merrow {

bool CallViewContext::canPop() const
{
    return navigator && navigator->canPop();
}

void CallViewContext::popToFirst() const
{
    // The guarded pointer is tested on every turn, as popping a page might destroy the navigator.
    while (navigator && navigator->canPop())
        navigator->pop();
}

bool CallViewContext::placeCall(QWidget *snackContext, const QString &number, const QString &clientId) const
{
    if (!voip)
        return false;
    if (const CallRefusal refusal = callRefusal(voip->state(), voip->canPlaceCalls()); refusal != CallRefusal::none) {
        new SnackBarAlert(snackContext, callRefusalText(refusal));
        return false;
    }
    // True means the request was handed over, not that the call was connected.
    voip->add(CallTheNumberVoipEvent{number, clientId});
    return true;
}

} // namespace merrow
