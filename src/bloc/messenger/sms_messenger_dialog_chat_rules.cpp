/*
 * Decides how a typed SMS is sent and which open dialog belongs to a number.
 */
#include "bloc/messenger/sms_messenger_dialog_chat_rules.h"

#include "models/helpers/transformer_helper.h"
#include "models/messenger/messenger_dialog.h"

namespace merrow {

SmsSendAction smsSendAction(const SMSMessengerDialogChatLoadedState &state)
{
    if (!state.dialog && state.senders.size() == 1)
        return SmsSendAction::initiateFromOnlySender;
    if (state.dialog && state.senders.contains(state.dialog->smsNumber))
        return SmsSendAction::sendIntoDialog;
    // Also reached with no senders at all, or when the dialog's number is not among them.
    return SmsSendAction::chooseSender;
}

const MessengerDialog *findSmsDialog(const std::vector<MessengerDialog> &dialogs, const QString &number)
{
    const QString digits = TransformerHelper::clearedPhoneNumber(number);
    // Without this, a number without digits would match a dialog whose phone is empty.
    if (digits.isEmpty())
        return nullptr;
    for (const MessengerDialog &dialog : dialogs) {
        if (dialog.isSmsMessengerDialog() && TransformerHelper::clearedPhoneNumber(dialog.phone) == digits)
            return &dialog;
    }
    return nullptr;
}

} // namespace merrow
