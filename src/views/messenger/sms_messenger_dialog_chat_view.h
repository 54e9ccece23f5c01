#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/sms_messenger_dialog_chat_bloc.h"
#include "views/messenger/messenger_dialog_chat_view.h"

#include "ui/widgets/modal_bottom_sheet.h"

#include <QPointer>
#include <QWidget>

namespace merrow {


// The SMS chat with one number: the number as the title, the SMS dialog's messages with the
// segment counter in the input, the choice of the sender number for a new dialog, the history
// button, the menu (call the number, caller information) and the close button.
class SMSMessengerDialogChatView : public QWidget {
    Q_OBJECT
public:
    SMSMessengerDialogChatView(BlocHandle<SMSMessengerDialogChatBloc> bloc, SMSMessengerDialogChatArgs args,
                               ChatScreenLinks links, QWidget *parent = nullptr);
    ~SMSMessengerDialogChatView() override;

    static QString routeName() { return QStringLiteral("SMSMessengerDialogChatView"); }

    SMSMessengerDialogChatBloc &bloc() { return *m_bloc; }
    ChatScreenFrame *frame() const { return m_frame; }
    // The open sender choice, if any.
    ModalBottomSheet *senderSheet() const { return m_sheet; }

private:
    void render(const SMSMessengerDialogChatState &state);
    void announce(const SMSMessengerDialogChatState &state);
    void send(const ChatMessage &message);
    void chooseSender(const QStringList &senders, const QString &to, const QString &text);
    void openHistory();
    void chooseMenu(int id);
    std::vector<ChatMenuItem> menuItems() const;

    BlocHandle<SMSMessengerDialogChatBloc> m_bloc;
    SMSMessengerDialogChatArgs m_args;
    ChatScreenLinks m_links;
    ChatScreenFrame *m_frame = nullptr;
    QPointer<ModalBottomSheet> m_sheet;
    bool m_left = false;
};

} // namespace merrow
