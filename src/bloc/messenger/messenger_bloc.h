#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/messenger_event.h"
#include "bloc/messenger/messenger_state.h"
#include "core/subscription.h"
#include "models/user.h"

#include <QPointer>

namespace merrow {

class ConnectivityRepository;
class CoreBloc;
class MessengerAPIRepository;
class MessengerChatWSSRepository;
class NotificationWSSRepository;
class UserRepository;

// The messenger page: the queue's size and the manager's open dialogs, taking a dialog from the
// queue, and which dialog's chat is on screen (told to the main controller). It recounts the queue
// on the notification channel's dialog events, reloads on every messenger channel message and
// when the internet returns. A manager without a messenger identity gets the set-up state and no
// server call.
class MessengerBloc final : public Bloc<MessengerBloc, MessengerState, MessengerEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        UserRepository &users;
        MessengerAPIRepository &messenger;
        NotificationWSSRepository &notificationChannel;
        MessengerChatWSSRepository &messengerChannel;
        ConnectivityRepository &connectivity;
        CoreBloc *core = nullptr; // outlives the page; may be null in tests
    };

    MessengerBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~MessengerBloc() override;

    bool isVeskActivated() const { return m_isVeskActivated; }

private:
    friend Bloc;
    QCoro::Task<> handle(const MessengerLoadEvent &event);
    QCoro::Task<> handle(const MessengerGetFreeDialogEvent &event);
    QCoro::Task<> handle(const MessengerUpdateDialogsWithoutManagerEvent &event);
    void handle(const MessengerOpenDialogChatEvent &event);
    void handle(const MessengerCloseDialogChatEvent &event);
    void handle(const MessengerNoVeskIdEvent &event);
    void fail(const QString &label, std::exception_ptr error);
    void onClosed();

    Dependencies m_deps;
    QPointer<CoreBloc> m_core;
    User m_user;
    bool m_isVeskActivated = false;
    Subscription m_notificationWSSListener;
    Subscription m_messengerChatWSSListener;
    Subscription m_connection;
};

} // namespace merrow
