#pragma once

#include "bloc/messenger/sms_messenger_dialog_chat_state.h"
#include "models/messenger/messenger_dialog.h"

#include <vector>

namespace merrow {

// What sending a typed SMS does in a loaded SMS chat.
enum class SmsSendAction {
    initiateFromOnlySender, // no dialog and exactly one sender number: start the dialog from it
    sendIntoDialog,         // the dialog runs on one of the project's numbers: send into it
    chooseSender,           // ask which number to send from (and start a new dialog)
};
SmsSendAction smsSendAction(const SMSMessengerDialogChatLoadedState &state);

// The open SMS dialog with `number`, matched by digits only, among `dialogs`; dialogs of the other
// channels never match. Null when there is none.
const MessengerDialog *findSmsDialog(const std::vector<MessengerDialog> &dialogs, const QString &number);

} // namespace merrow
