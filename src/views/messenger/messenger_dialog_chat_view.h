#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger/messenger_dialog_chat_bloc.h"
#include "views/call_view_context.h"
#include "views/messenger/chat_screen_frame.h"

#include <QPointer>
#include <QToolButton>
#include <QTimeZone>
#include <QWidget>

#include <functional>

namespace merrow {

class Clock;
class UrlLauncher;

// What the chat screens reach outside their controllers.
struct ChatScreenLinks {
    CallViewContext context; // the navigator, the call controller, the call screen's opener
    std::function<void()> popPage;
    std::function<void(const QString &text)> copyText;
    UrlLauncher *launcher = nullptr;
    QString supportChatUrl; // the SMS chat's support link
    const Clock *clock = nullptr;
    QTimeZone zone = QTimeZone::systemTimeZone();

    // The chat view of a chat screen: the input's hint, times on this clock and zone, links opened
    // with the launcher, typed messages to `onSend`.
    LorvelChat::Options chatOptions(std::function<void(const ChatMessage &message)> onSend) const;
    // Leaves the chat screen.
    std::function<void()> back() const;
};

// The chat of one open messenger dialog: the client's name and number, the messages and the input
// bar, the history button, the phone-number request while the number is unknown, the menu with the
// caller information and the close button with its confirmation.
class MessengerDialogChatView : public QWidget {
    Q_OBJECT
public:
    MessengerDialogChatView(BlocHandle<MessengerDialogChatBloc> bloc, MessengerDialog dialog,
                            QPointer<MessengerBloc> page, ChatScreenLinks links, QWidget *parent = nullptr);
    ~MessengerDialogChatView() override;

    static QString routeName() { return QStringLiteral("MessengerDialogChatView"); }

    MessengerDialogChatBloc &bloc() { return *m_bloc; }
    ChatScreenFrame *frame() const { return m_frame; }
    QToolButton *phoneRequestButton() const { return m_phoneRequest; }

private:
    void render(const MessengerDialogChatState &state);
    void announce(const MessengerDialogChatState &state);
    void send(const ChatMessage &message);
    void openHistory();
    void chooseMenu(int id);

    BlocHandle<MessengerDialogChatBloc> m_bloc;
    MessengerDialog m_dialog;
    QPointer<MessengerBloc> m_page;
    ChatScreenLinks m_links;
    ChatScreenFrame *m_frame = nullptr;
    QPointer<QToolButton> m_phoneRequest;
    bool m_left = false;
};

} // namespace merrow
