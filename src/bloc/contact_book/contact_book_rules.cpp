/*
 * Decides from the telephony state and an employee's status which row actions are offered and what
 * choosing them does.
 */
#include "bloc/contact_book/contact_book_rules.h"

namespace merrow::contact_book_rules {

bool canTransfer(const VoIPState &state)
{
    // The active call is tested first because the status is read through it.
    return state.activeCall && state.activeCall->extendedStatus == ExtendedCallStatuses::progress
        && state.callingCalls().isEmpty();
}

EmployeeMenu employeeMenu(const contact_book::Employee &employee, bool isMe, bool inSheet)
{
    // For an online colleague in the sheet, call and transfer are shown and enabled and info is
    // hidden; on the page, info takes the place of transfer.
    const bool reachable = !isMe && employee.status == contact_book::EmployeeStatus::online;
    EmployeeMenu menu;
    menu.call = {true, reachable};
    menu.info = {!inSheet, !inSheet};
    menu.transfer = {inSheet, inSheet && reachable};
    return menu;
}

CallAction callAction(const VoIPState &state)
{
    return state.disableOutgoingCall() ? CallAction::maxCalls : CallAction::call;
}

TransferAction transferAction(const VoIPState &state)
{
    return canTransfer(state) ? TransferAction::transfer : TransferAction::nothing;
}

} // namespace merrow::contact_book_rules
