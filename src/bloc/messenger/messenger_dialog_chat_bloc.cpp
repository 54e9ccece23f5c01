#include "bloc/messenger/messenger_dialog_chat_bloc.h"

#include "core/app_logs.h"
#include "core/translations.h"
#include "repositories/connectivity_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

namespace {

const char *const kCloseRefused = "The dialog could not be closed. Please try again.";

} // namespace

MessengerDialogChatBloc::MessengerDialogChatBloc(Dependencies dependencies, QString dialogId, TimeSource time,
                                                 QObject *parent)
    : Bloc(QStringLiteral("MessengerDialogChatBloc"), MessengerDialogChatLoadingState{}, time, parent),
      m_deps(dependencies), m_dialogId(std::move(dialogId))
{
    log().d(QStringLiteral("MessengerDialogChatBloc:constructor"));
    log().d(QStringLiteral("MessengerDialogChatBloc:_addWebSocketsListeners"));
    MessengerChatWSSListener listener;
    listener.onMessage = [this](const MessengerWSSDialogChat &chat) {
        if (chat.id == m_dialogId)
            add(MessengerDialogChatLoadEvent{});
    };
    m_messengerChatWSSListener = m_deps.messengerChannel.addListener(std::move(listener));
    m_connection = m_deps.connectivity.listen([this] {
        if (!isClosed())
            add(MessengerDialogChatLoadEvent{});
    });
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
}

MessengerDialogChatBloc::~MessengerDialogChatBloc()
{
    close();
}

void MessengerDialogChatBloc::onClosed()
{
    log().d(QStringLiteral("MessengerDialogChatBloc:close"));
    log().d(QStringLiteral("MessengerDialogChatBloc:_removeWebSocketsListeners"));
    m_messengerChatWSSListener.reset();
    m_connection.reset();
}

void MessengerDialogChatBloc::fail(const QString &label, std::exception_ptr error)
{
    if (isClosed())
        return;
    log().e(label, error);
    emit(MessengerDialogChatErrorState{exceptionText(error)});
}

QCoro::Task<> MessengerDialogChatBloc::handle(const MessengerDialogChatLoadEvent &)
{
    const QString label = QStringLiteral("MessengerDialogChatBloc:_onMessengerDialogChatLoadEvent");
    log().d(label);
    std::exception_ptr failure;
    try {
        MessengerDialogChat dialog = co_await m_deps.messenger.getOpenedDialog(m_dialogId);
        if (isClosed())
            co_return;
        if (const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&state())) {
            MessengerDialogChatLoadedState next = *loaded;
            next.dialog = std::move(dialog);
            next.sent = m_sent;
            emit(std::move(next));
            co_return;
        }
        const std::optional<User> user = m_deps.users.getUser();
        if (!user || !user->veskId)
            throw MessengerIdNotFound();
        MessengerDialogChatLoadedState loaded;
        loaded.previousDialogId = m_dialogId;
        loaded.manager = ChatUser{*user->veskId, QStringLiteral("Manager")};
        loaded.client = ChatUser{dialog.id, dialog.client};
        loaded.dialog = std::move(dialog);
        loaded.sent = m_sent;
        emit(std::move(loaded));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isClosed())
        co_return;
    emit(MessengerDialogChatLoadingState{});
    fail(label, failure);
}

QCoro::Task<> MessengerDialogChatBloc::handle(const MessengerDialogChatLoadHistoryEvent &event)
{
    const QString label = QStringLiteral("MessengerDialogChatBloc:_loadHistoryMessengerDialogChatEvent");
    log().d(label);
    if (!std::holds_alternative<MessengerDialogChatLoadedState>(state()))
        co_return;
    auto applyHistory = [this](const std::optional<MessengerHistoryDialogChat> &closed) {
        const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&state());
        if (!loaded)
            return;
        MessengerDialogChatLoadedState next = *loaded;
        if (closed) {
            next.previousDialogId = closed->id;
            next.history.push_back(*closed);
        } else {
            next.previousDialogId.clear();
        }
        emit(std::move(next));
    };
    if (event.dialogId.isEmpty()) {
        applyHistory(std::nullopt);
        co_return;
    }
    std::exception_ptr failure;
    try {
        const std::optional<MessengerHistoryDialogChat> closed =
            co_await m_deps.messenger.getOpenedDialogHistory(event.clientId, event.dialogId);
        if (isClosed())
            co_return;
        applyHistory(closed);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
    add(MessengerDialogChatLoadEvent{});
}

QCoro::Task<> MessengerDialogChatBloc::handle(const MessengerDialogChatSendMessageEvent &event)
{
    const QString label = QStringLiteral("MessengerDialogChatBloc:_onMessengerDialogChatSendMessageEvent");
    log().d(label);
    std::exception_ptr failure;
    try {
        co_await m_deps.messenger.sendMessage(m_dialogId, event.text);
        if (isClosed())
            co_return;
        ++m_sent;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(label, failure);
    add(MessengerDialogChatLoadEvent{});
}

QCoro::Task<> MessengerDialogChatBloc::handle(const MessengerDialogChatRequestPhoneNumberEvent &event)
{
    const QString label = QStringLiteral("MessengerDialogChatBloc:_requestPhoneNumberMessengerDialogChatEvent");
    log().d(label);
    std::exception_ptr failure;
    try {
        co_await m_deps.messenger.requestPhoneNumber(m_dialogId, event.text);
        if (isClosed())
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(label, failure);
    add(MessengerDialogChatLoadEvent{});
}

QCoro::Task<> MessengerDialogChatBloc::handle(const MessengerDialogChatCloseDialogEvent &)
{
    const QString label = QStringLiteral("MessengerDialogChatBloc:_closeDialogMessengerDialogChatEvent");
    log().d(label);
    emit(MessengerDialogChatLoadingState{});
    std::exception_ptr failure;
    try {
        const bool closed = co_await m_deps.messenger.closeDialog(m_dialogId);
        if (isClosed())
            co_return;
        if (closed) {
            emit(MessengerDialogChatCloseState{});
            co_return;
        }
        // The service kept the dialog open: say so and show the chat again.
        log().w(label + QStringLiteral(" the service refused to close the dialog"));
        emit(MessengerDialogChatErrorState{tr(kCloseRefused)});
        add(MessengerDialogChatLoadEvent{});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
    add(MessengerDialogChatLoadEvent{});
}

} // namespace merrow
