#include "bloc/messenger/messenger_bloc.h"

#include "bloc/core/core_bloc.h"
#include "core/app_logs.h"
#include "repositories/connectivity_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/user_repository.h"

#include <algorithm>

namespace merrow {

MessengerBloc::MessengerBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("MessengerBloc"), MessengerLoadingState{}, time, parent), m_deps(dependencies),
      m_core(dependencies.core)
{
    log().d(QStringLiteral("MessengerBloc:constructor"));
    if (std::optional<User> user = m_deps.users.getUser())
        m_user = std::move(*user);
    m_isVeskActivated = m_user.veskId.has_value() && !m_user.veskId->isEmpty();

    log().d(QStringLiteral("MessengerBloc:_addWebSocketsListeners"));
    NotificationWSSListener notification;
    notification.onNewDialog = [this] { add(MessengerUpdateDialogsWithoutManagerEvent{}); };
    notification.onDialogTaken = [this] { add(MessengerUpdateDialogsWithoutManagerEvent{}); };
    m_notificationWSSListener = m_deps.notificationChannel.addListener(std::move(notification));
    MessengerChatWSSListener chat;
    chat.onMessage = [this](const MessengerWSSDialogChat &) { add(MessengerLoadEvent{}); };
    m_messengerChatWSSListener = m_deps.messengerChannel.addListener(std::move(chat));
    m_connection = m_deps.connectivity.listen([this] {
        if (!isClosed())
            add(MessengerLoadEvent{});
    });
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
}

MessengerBloc::~MessengerBloc()
{
    close();
}

void MessengerBloc::onClosed()
{
    log().d(QStringLiteral("MessengerBloc:close"));
    log().d(QStringLiteral("MessengerBloc:_removeWebSocketsListeners"));
    m_notificationWSSListener.reset();
    m_messengerChatWSSListener.reset();
    m_connection.reset();
}

void MessengerBloc::fail(const QString &label, std::exception_ptr error)
{
    if (isClosed())
        return;
    log().e(label, error);
    emit(MessengerErrorState{exceptionText(error)});
}

QCoro::Task<> MessengerBloc::handle(const MessengerLoadEvent &)
{
    const QString label = QStringLiteral("MessengerBloc:_onMessengerLoadEvent");
    log().d(label);
    if (!m_isVeskActivated) {
        add(MessengerNoVeskIdEvent{m_user.id});
        co_return;
    }
    if (!std::holds_alternative<MessengerLoadedState>(state()))
        emit(MessengerLoadingState{});
    std::exception_ptr failure;
    try {
        const int count = co_await m_deps.messenger.getDialogsWithoutManager();
        if (isClosed())
            co_return;
        std::vector<MessengerDialog> dialogs = co_await m_deps.messenger.getOpenedDialogsByManager();
        if (isClosed())
            co_return;
        emit(MessengerLoadedState{count, std::move(dialogs)});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

QCoro::Task<> MessengerBloc::handle(const MessengerUpdateDialogsWithoutManagerEvent &)
{
    const QString label = QStringLiteral("MessengerBloc:_onMessengerUpdateDialogsWithoutManagerEvent");
    log().d(label);
    if (!std::holds_alternative<MessengerLoadedState>(state()))
        co_return;
    std::exception_ptr failure;
    try {
        const int count = co_await m_deps.messenger.getDialogsWithoutManager();
        if (isClosed())
            co_return;
        // Whatever loaded state is current now keeps its dialogs.
        if (const auto *loaded = std::get_if<MessengerLoadedState>(&state()))
            emit(loaded->copyWith(count));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

QCoro::Task<> MessengerBloc::handle(const MessengerGetFreeDialogEvent &)
{
    const QString label = QStringLiteral("MessengerBloc:_onMessengerGetFreeDialogEvent");
    log().d(label);
    std::exception_ptr failure;
    try {
        const QString id = co_await m_deps.messenger.assignFreeDialogToManager();
        if (isClosed())
            co_return;
        const std::vector<MessengerDialog> dialogs = co_await m_deps.messenger.getOpenedDialogsByManager();
        if (isClosed())
            co_return;
        const auto found =
            std::find_if(dialogs.begin(), dialogs.end(), [&id](const MessengerDialog &d) { return d.id == id; });
        if (found == dialogs.end())
            throw std::runtime_error("Bad state: No element");
        emit(MessengerRequestOpenDialogState{*found});
        add(MessengerLoadEvent{});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

void MessengerBloc::handle(const MessengerOpenDialogChatEvent &event)
{
    log().d(QStringLiteral("MessengerBloc:_onMessengerOpenDialogChatEvent"));
    if (m_core)
        m_core->setOpenedDialogId(event.dialogId);
}

void MessengerBloc::handle(const MessengerCloseDialogChatEvent &)
{
    log().d(QStringLiteral("MessengerBloc:_onMessengerCloseDialogChatEvent"));
    if (m_core)
        m_core->setOpenedDialogId(QString());
}

void MessengerBloc::handle(const MessengerNoVeskIdEvent &event)
{
    log().d(QStringLiteral("MessengerBloc:_onMessengerNoVeskIdEvent"));
    emit(MessengerNoVeskIdState{event.projectId});
}

} // namespace merrow
