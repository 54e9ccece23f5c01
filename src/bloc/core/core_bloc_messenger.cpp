// CoreBloc: the messenger badge and the notifications of the messenger channels.
#include "bloc/core/core_bloc.h"

#include "core/translations.h"
#include "models/messenger/messenger_wss_dialog_chat.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/settings_repository.h"

#include <algorithm>

namespace merrow {

// Keeps the messenger badge current and raises the desktop notifications for new dialogs and
// client messages. Both channel callbacks queue the same event, whose handler asks the server for
// fresh counts, so no running total is kept here. The push setting silences the notifications
// only; the badge is refreshed either way.
bool CoreBloc::isMessengerPushEnabled()
{
    return m_deps.settings.getSettings().notificationsAndSoundsSettings.isMessengerPushNotificationEnabled;
}

void CoreBloc::onNewDialog()
{
    if (isClosed())
        return;
    if (isMessengerPushEnabled())
        m_deps.notifications.notify(tr("Dear Manager"), tr("You have a new dialog in queue"));
    add(DialogsWSSCoreEvent{});
}

void CoreBloc::onMessengerChat(const MessengerWSSDialogChat &chat)
{
    if (isClosed())
        return;
    if (chat.id != m_openedDialogId && chat.isLastMessageFromClient() && isMessengerPushEnabled())
        m_deps.notifications.notify(tr("Dear Manager"), tr("You have a message from ") + chat.client);
    add(DialogsWSSCoreEvent{});
}

// The messenger badge: the queue plus my open dialogs whose last message came from the client.
QCoro::Task<> CoreBloc::handle(const DialogsWSSCoreEvent &)
{
    const QString label = QStringLiteral("CoreBloc:_dialogsWSSCoreEvent");
    log().d(label);
    // Taken before the first await, so tickets follow the order in which the counts were started,
    // not the order in which they finish.
    const quint64 ticket = ++m_badgeTickets;
    try {
        const int queue = co_await m_deps.messenger.getDialogsWithoutManager();
        if (isClosed())
            co_return;
        const std::vector<MessengerDialog> opened = co_await m_deps.messenger.getOpenedDialogsByManager();
        if (isClosed())
            co_return;
        // With counts 1 and 2 in flight, if 2 finishes first the applied mark becomes 2 and count
        // 1 is dropped. A count that fails leaves the mark alone, so an older one can still be
        // shown.
        if (ticket < m_badgeApplied) {
            log().d(label + QStringLiteral(": a newer count is already shown"));
            co_return;
        }
        m_badgeApplied = ticket;
        const auto answered = std::count_if(opened.begin(), opened.end(), [](const MessengerDialog &dialog) {
            return dialog.direction == MessengerDialogChatMessageDirection::fromClient;
        });
        // With 2 dialogs queued and 3 open, one of them last written to by the client, the badge
        // shows 3.
        const int count = queue + static_cast<int>(answered);
        if (count < 1) {
            m_deps.taskbar.clearNotification();
            emit(state().copyWith({.navigationMenuNotifyValues = state().removeNavigationMenuNotifyIndex()}));
        } else {
            m_deps.taskbar.setNotificationNumber(count);
            emit(state().copyWith({.navigationMenuNotifyValues = state().addNavigationMenuNotifyIndex(count)}));
        }
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

} // namespace merrow
