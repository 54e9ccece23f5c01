#pragma once

#include "bloc/voip/voip_state.h"
#include "models/contact_book/employee.h"

#include <QString>

namespace merrow::contact_book_rules {

// A transfer goes ahead while the active call is in conversation and no call rings.
bool canTransfer(const VoIPState &state);

// One item of a row's menu: shown or not, and whether it may be chosen.
struct MenuItem {
    bool shown = false;
    bool enabled = false;
    bool operator==(const MenuItem &) const = default;
};

// The menu of an employee's row. "Info" belongs to the page, "Transfer call" to the call screen's
// sheet; "Call" and "Transfer call" reach online colleagues only, never the manager's own row.
struct EmployeeMenu {
    MenuItem call;
    MenuItem info;
    MenuItem transfer;
    bool operator==(const EmployeeMenu &) const = default;
};
EmployeeMenu employeeMenu(const contact_book::Employee &employee, bool isMe, bool inSheet);

// What choosing "Call" or "Transfer call" does now.
enum class CallAction {
    call,     // send the call
    maxCalls, // as many calls as the program holds already: say so, send nothing
};
CallAction callAction(const VoIPState &state);

enum class TransferAction {
    transfer, // "Transfer to <number>", the blind transfer, and the sheet closes
    nothing,  // no call to hand over now (none in conversation, or one rings)
};
TransferAction transferAction(const VoIPState &state);

} // namespace merrow::contact_book_rules
