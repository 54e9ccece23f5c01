#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/messenger_dialog_chat_event.h"
#include "bloc/messenger/messenger_dialog_chat_state.h"
#include "core/subscription.h"

namespace merrow {

class ConnectivityRepository;
class MessengerAPIRepository;
class MessengerChatWSSRepository;
class UserRepository;

// The chat of one open messenger dialog: loads it, reloads it when the messenger channel reports
// a change of this dialog or the internet returns, sends, asks the client for a phone number,
// pages back through the client's closed dialogs and closes the dialog.
class MessengerDialogChatBloc final
    : public Bloc<MessengerDialogChatBloc, MessengerDialogChatState, MessengerDialogChatEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        UserRepository &users;
        MessengerAPIRepository &messenger;
        MessengerChatWSSRepository &messengerChannel;
        ConnectivityRepository &connectivity;
    };

    MessengerDialogChatBloc(Dependencies dependencies, QString dialogId, TimeSource time, QObject *parent = nullptr);
    ~MessengerDialogChatBloc() override;

    const QString &dialogId() const { return m_dialogId; }

private:
    friend Bloc;
    QCoro::Task<> handle(const MessengerDialogChatLoadEvent &event);
    QCoro::Task<> handle(const MessengerDialogChatLoadHistoryEvent &event);
    QCoro::Task<> handle(const MessengerDialogChatSendMessageEvent &event);
    QCoro::Task<> handle(const MessengerDialogChatCloseDialogEvent &event);
    QCoro::Task<> handle(const MessengerDialogChatRequestPhoneNumberEvent &event);
    void fail(const QString &label, std::exception_ptr error);
    void onClosed();

    Dependencies m_deps;
    QString m_dialogId;
    int m_sent = 0;
    Subscription m_messengerChatWSSListener;
    Subscription m_connection;
};

} // namespace merrow
