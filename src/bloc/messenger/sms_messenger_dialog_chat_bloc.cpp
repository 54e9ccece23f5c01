/*
 * Runs the SMS chat as a chain of events: a load first asks whether SMS is enabled, then adds a
 * second event that finds the dialog and emits the loaded state. Starting a dialog and sending do
 * not patch the shown chat; they count the message in m_sent and add a load again. m_dialogId
 * remembers the last dialog found, and the channel and connectivity callbacks use it to reload.
 * The coroutine handlers test isClosed() after each co_await, because the chat may be closed while
 * a request is running.
 */
#include "bloc/messenger/sms_messenger_dialog_chat_bloc.h"

#include "api/translatable_error.h"
#include "bloc/messenger/sms_messenger_dialog_chat_rules.h"
#include "core/app_logs.h"
#include "models/helpers/transformer_helper.h"
#include "repositories/connectivity_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/user_repository.h"

namespace merrow {

namespace {

const QString kLabel = QStringLiteral("SMSMessengerDialogChatBloc:");

// The match is exact, with or without the "Exception: " prefix; any other wording counts as a real
// error.
bool isNoIntegration(std::exception_ptr error)
{
    const QString text = exceptionText(error);
    return text == QLatin1String("No integration found") || text == QLatin1String("Exception: No integration found");
}

} // namespace

SMSMessengerDialogChatBloc::SMSMessengerDialogChatBloc(Dependencies dependencies, QString number, TimeSource time,
                                                       QObject *parent)
    : Bloc(QStringLiteral("SMSMessengerDialogChatBloc"), SMSMessengerDialogChatLoadingState{}, time, parent),
      m_deps(dependencies), m_number(std::move(number))
{
    // The user is read once, here. Without one, m_user keeps its default value and the chat counts
    // as not activated.
    if (std::optional<User> user = m_deps.users.getUser())
        m_user = std::move(*user);
    log().d(kLabel + QStringLiteral("constructor"));
    // An empty veskId counts as missing. The load of the dialog relies on this flag before it
    // dereferences the optional.
    m_isVeskActivated = m_user.veskId.has_value() && !m_user.veskId->isEmpty();
    log().d(kLabel + QStringLiteral("_addWebSocketsListeners"));
    MessengerChatWSSListener listener;
    listener.onMessage = [this](const MessengerWSSDialogChat &chat) {
        // A message of another dialog, or one that arrives before a dialog has been found, causes
        // no reload.
        if (m_dialogId && chat.id == *m_dialogId)
            add(SMSMessengerDialogChatLoadEvent{std::nullopt, m_dialogId});
    };
    m_messengerChatWSSListener = m_deps.messengerChannel.addListener(std::move(listener));
    // Reloads by id only, so a chat that has not found its dialog yet is left as it is.
    m_connection = m_deps.connectivity.listen([this] {
        if (!isClosed() && m_dialogId)
            add(SMSMessengerDialogChatLoadEvent{std::nullopt, m_dialogId});
    });
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
}

SMSMessengerDialogChatBloc::~SMSMessengerDialogChatBloc()
{
    // Closing here lets onClosed work on members that still exist; they would be gone by the time
    // the base destructor runs.
    close();
}

// Both callbacks capture this, so their subscriptions are dropped as soon as the chat closes.
void SMSMessengerDialogChatBloc::onClosed()
{
    log().d(kLabel + QStringLiteral("close"));
    log().d(kLabel + QStringLiteral("_removeWebSocketsListeners"));
    m_messengerChatWSSListener.reset();
    m_connection.reset();
}

// The common end of the failing handlers: logs the exception and shows its mapped text. It does
// nothing once closed, so callers need no check before it.
void SMSMessengerDialogChatBloc::fail(const QString &label, std::exception_ptr error)
{
    if (isClosed())
        return;
    log().e(label, error);
    const TranslatableError mapped = TranslatableError::getErrorByException(error);
    emit(SMSMessengerDialogChatErrorState{SmsChatError{mapped.text, mapped.withSupportLink}});
}

// Brings the page back to the chat after an error: by id once a dialog is known, otherwise by the
// number given at construction.
void SMSMessengerDialogChatBloc::reloadKnownDialog()
{
    if (m_dialogId)
        add(SMSMessengerDialogChatLoadEvent{std::nullopt, m_dialogId});
    else
        add(SMSMessengerDialogChatLoadEvent{m_number, std::nullopt});
}

QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerDialogChatLoadEvent &event)
{
    const QString label = kLabel + QStringLiteral("_onSMSMessengerDialogChatLoadEvent");
    log().d(label);
    std::exception_ptr failure;
    try {
        const bool enabled = co_await m_deps.messenger.checkSMSMessengerIsEnabled(m_user.id);
        if (isClosed())
            co_return;
        emit(SMSMessengerIsEnabledState{enabled});
        // The chain stops here when SMS is disabled; otherwise the number and id are passed on
        // unchanged.
        if (enabled)
            add(SMSMessengerDialogChatLoadOpenedDialogEvent{event.number, event.dialogId});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isClosed())
        co_return;
    // A missing integration is shown just as the service's answer "not enabled", not as an error.
    if (isNoIntegration(failure)) {
        emit(SMSMessengerIsEnabledState{false});
        co_return;
    }
    emit(SMSMessengerDialogChatLoadingState{});
    fail(label, failure);
}

QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerDialogChatLoadOpenedDialogEvent &event)
{
    const QString label = kLabel + QStringLiteral("_onSMSMessengerLoadOpenedDialogEvent");
    log().d(label);
    // Must come before the veskId is dereferenced below. The user's id travels as the project id.
    if (!m_isVeskActivated) {
        add(SMSMessengerNoVeskIdEvent{m_user.id});
        co_return;
    }
    std::exception_ptr failure;
    try {
        const ChatUser manager{*m_user.veskId, QStringLiteral("Manager")};
        const std::vector<MessengerDialog> dialogs = co_await m_deps.messenger.getOpenedDialogsByManager();
        if (isClosed())
            co_return;
        const QStringList senders = co_await m_deps.messenger.getNumbersForSms(m_user.id);
        if (isClosed())
            co_return;
        std::optional<QString> dialogId;
        std::optional<QString> clientId;
        // An id that is not empty wins and skips the search, so clientId stays unset: {none, "d7"}
        // loads d7 without it. With neither id nor number the search gets an empty text, finds
        // nothing, and the chat loads without a dialog.
        if (event.dialogId && !event.dialogId->isEmpty()) {
            dialogId = *event.dialogId;
        } else if (const MessengerDialog *found = findSmsDialog(dialogs, event.number.value_or(QString()))) {
            dialogId = found->id;
            clientId = found->googleClientId;
        }
        SMSMessengerDialogChatLoadedState loaded;
        loaded.senders = senders;
        loaded.manager = manager;
        loaded.sent = m_sent;
        if (!dialogId) {
            log().d(label + QStringLiteral(" no open SMS dialog with this number yet"));
            loaded.client = ChatUser{QStringLiteral("id"), QString()};
            emit(std::move(loaded));
            co_return;
        }
        // Set before the dialog is fetched, so a later message or connectivity callback can retry
        // by id even if the fetch fails.
        m_dialogId = dialogId;
        MessengerDialogChat dialog = co_await m_deps.messenger.getOpenedDialog(*dialogId);
        if (isClosed())
            co_return;
        // Paging back starts from the open dialog itself. The fields are copied out first, since
        // the dialog is moved into the state last.
        loaded.previousDialogId = dialog.id;
        loaded.clientId = clientId;
        loaded.client = ChatUser{dialog.id, dialog.client};
        loaded.dialog = std::move(dialog);
        emit(std::move(loaded));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

void SMSMessengerDialogChatBloc::handle(const SMSMessengerNoVeskIdEvent &event)
{
    log().d(kLabel + QStringLiteral("_onMessengerNoVeskIdEvent"));
    emit(SMSMessengerNoVeskIdState{event.projectId});
}

QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerInitiateDialogEvent &event)
{
    const QString label = kLabel + QStringLiteral("_onSMSMessengerInitiateDialogEvent");
    log().d(label);
    emit(SMSMessengerDialogChatLoadingState{});
    std::exception_ptr failure;
    try {
        co_await m_deps.messenger.initiateSmsDialog(m_user.id, event.from, event.to, event.text);
        if (isClosed())
            co_return;
        // Counted before the reload is added, so the next loaded state carries the new number:
        // after a first message, sent goes from 0 to 1.
        ++m_sent;
        // The service call gives no dialog id here, so the new dialog is looked up by number. The
        // check for enabled SMS is skipped.
        add(SMSMessengerDialogChatLoadOpenedDialogEvent{event.to, std::nullopt});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerDialogChatSendMessageEvent &event)
{
    const QString label = kLabel + QStringLiteral("_onSMSMessengerDialogChatSendMessageEvent");
    log().d(label);
    emit(SMSMessengerDialogChatLoadingState{});
    std::exception_ptr failure;
    try {
        co_await m_deps.messenger.sendMessage(event.dialogId, event.text);
        if (isClosed())
            co_return;
        ++m_sent;
        // Reloads by number rather than by event.dialogId, so the search can supply clientId
        // again.
        add(SMSMessengerDialogChatLoadEvent{event.to, std::nullopt});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
}

// Only a confirmed close ends in the close state. A refusal or an exception shows an error and
// then reloads, because the loading state has already replaced the chat.
QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerDialogChatCloseDialogEvent &event)
{
    const QString label = kLabel + QStringLiteral("_closeDialogMessengerDialogChatEvent");
    log().d(label);
    emit(SMSMessengerDialogChatLoadingState{});
    std::exception_ptr failure;
    try {
        const bool closed = co_await m_deps.messenger.closeDialog(event.dialogId);
        if (isClosed())
            co_return;
        if (closed) {
            emit(SMSMessengerDialogChatCloseState{});
            co_return;
        }
        log().w(label + QStringLiteral(" the service refused to close the dialog"));
        emit(SMSMessengerDialogChatErrorState{
            SmsChatError{QStringLiteral("The dialog could not be closed. Please try again."), false}});
        reloadKnownDialog();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
    // fail() returns quietly on a closed chat, so the reload needs its own check.
    if (!isClosed())
        reloadKnownDialog();
}

QCoro::Task<> SMSMessengerDialogChatBloc::handle(const SMSMessengerDialogChatLoadHistoryEvent &event)
{
    const QString label = kLabel + QStringLiteral("_onSMSMessengerDialogChatLoadHistoryEvent");
    log().d(label);
    if (!std::holds_alternative<SMSMessengerDialogChatLoadedState>(state()))
        co_return;
    std::exception_ptr failure;
    try {
        std::optional<MessengerHistoryDialogChat> closed;
        // An empty id means there is nothing earlier to ask for, and the service is not called.
        if (!event.dialogId.isEmpty())
            closed = co_await m_deps.messenger.getOpenedDialogHistory(event.clientId, event.dialogId);
        if (isClosed())
            co_return;
        // A reload that started meanwhile has left the loaded state: its result wins.
        const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&state());
        if (!loaded)
            co_return;
        // Copied after the wait, so whatever the chat loaded in the meantime is kept.
        SMSMessengerDialogChatLoadedState next = *loaded;
        if (closed) {
            // Each closed dialog becomes the starting point of the next request. If d9 is open and
            // d7 comes back, previousDialogId becomes d7 and history gains d7. The id is copied
            // before the dialog is moved.
            next.previousDialogId = closed->id;
            next.history.push_back(std::move(*closed));
        } else {
            // Clearing the id marks the end of the history; what was already paged in stays.
            next.previousDialogId.clear();
        }
        emit(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(label, failure);
    // The reload builds a new loaded state, so its history starts empty again.
    if (!isClosed())
        reloadKnownDialog();
}

} // namespace merrow
