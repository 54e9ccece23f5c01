#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/sms_messenger_dialog_chat_event.h"
#include "bloc/messenger/sms_messenger_dialog_chat_state.h"
#include "core/subscription.h"
#include "models/user.h"

namespace merrow {

class ConnectivityRepository;
class MessengerAPIRepository;
class MessengerChatWSSRepository;
class UserRepository;

// The SMS chat with one phone number: checks that the project can send SMS, finds the open SMS
// dialog of the number, starts one with the first message from a sender number, sends into it,
// pages back through closed dialogs and closes it. The service's known SMS errors become the
// program's own texts.
class SMSMessengerDialogChatBloc final
    : public Bloc<SMSMessengerDialogChatBloc, SMSMessengerDialogChatState, SMSMessengerDialogChatEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        UserRepository &users;
        MessengerAPIRepository &messenger;
        MessengerChatWSSRepository &messengerChannel;
        ConnectivityRepository &connectivity;
    };

    SMSMessengerDialogChatBloc(Dependencies dependencies, QString number, TimeSource time, QObject *parent = nullptr);
    ~SMSMessengerDialogChatBloc() override;

    const QString &number() const { return m_number; }
    const std::optional<QString> &dialogId() const { return m_dialogId; }

private:
    friend Bloc;
    QCoro::Task<> handle(const SMSMessengerDialogChatLoadEvent &event);
    QCoro::Task<> handle(const SMSMessengerDialogChatLoadOpenedDialogEvent &event);
    void handle(const SMSMessengerNoVeskIdEvent &event);
    QCoro::Task<> handle(const SMSMessengerInitiateDialogEvent &event);
    QCoro::Task<> handle(const SMSMessengerDialogChatSendMessageEvent &event);
    QCoro::Task<> handle(const SMSMessengerDialogChatCloseDialogEvent &event);
    QCoro::Task<> handle(const SMSMessengerDialogChatLoadHistoryEvent &event);
    void fail(const QString &label, std::exception_ptr error);
    void reloadKnownDialog();
    void onClosed();

    Dependencies m_deps;
    QString m_number;
    User m_user;
    bool m_isVeskActivated = false;
    std::optional<QString> m_dialogId;
    int m_sent = 0;
    Subscription m_messengerChatWSSListener;
    Subscription m_connection;
};

} // namespace merrow
