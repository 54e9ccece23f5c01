#include "views/call_view_context.h"

#include "ui/navigator.h"

namespace merrow {

bool CallViewContext::canPop() const
{
    return navigator && navigator->canPop();
}

void CallViewContext::popToFirst() const
{
    while (navigator && navigator->canPop())
        navigator->pop();
}

} // namespace merrow
