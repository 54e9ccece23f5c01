#pragma once

#include "bloc/bloc.h"
#include "bloc/messenger/messenger_bloc.h"
#include "views/call_view_context.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace merrow {

class CustomButton;
class UrlLauncher;

// What the messenger page reaches outside its controller: the web application's address for the
// set-up links and the builders of the chats it opens over the main page.
struct MessengerViewLinks {
    UrlLauncher &launcher;
    QString webAppUrl;
    std::function<void(QWidget *page, const QString &name)> pushPage;
    std::function<QWidget *(const MessengerDialog &dialog, QPointer<MessengerBloc> page)> buildChat;
    std::function<QWidget *(const SMSMessengerDialogChatArgs &args)> buildSmsChat;
};

// One dialog of the list: the channel's picture with the red dot when the client wrote last, the
// client (or the formatted number of an SMS dialog) and the last message, "You: " before the
// manager's own. A click opens the chat.
class MessengerDialogRow : public QWidget {
    Q_OBJECT
public:
    MessengerDialogRow(const MessengerDialog &dialog, std::function<void()> onOpen, QWidget *parent = nullptr);
    const MessengerDialog &dialog() const { return m_dialog; }
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    bool hasUnansweredDot() const;
    // The picture of the dialog's channel ("sms" for an SMS provider).
    static QString channelPicture(const MessengerDialog &dialog);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MessengerDialog m_dialog;
    std::function<void()> m_onOpen;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

// The messenger page: the queue's size with "Take a dialog", the manager's open dialogs, and the
// chats opened from them (one per request; the list reloads when a chat closes). A manager without
// a messenger identity sees the set-up page with links to the web application.
class MessengerView : public QWidget {
    Q_OBJECT
public:
    MessengerView(BlocHandle<MessengerBloc> bloc, MessengerViewLinks links, QWidget *parent = nullptr);
    ~MessengerView() override;

    MessengerBloc &bloc() { return *m_bloc; }
    QLabel *countLabel() const { return m_count; }
    QAbstractButton *takeButton() const;
    std::vector<MessengerDialogRow *> rows() const;
    QWidget *currentBody() const;
    // Opens the chat of a dialog (as a click on its row does).
    void openDialogChat(const MessengerDialog &dialog);

private:
    void render(const MessengerState &state);
    void announce(const MessengerState &state);
    QWidget *buildNoVeskId(long long projectId);
    void renderLoaded(const MessengerLoadedState &loaded);

    BlocHandle<MessengerBloc> m_bloc;
    MessengerViewLinks m_links;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_noVeskId = nullptr;
    QWidget *m_loaded = nullptr;
    QLabel *m_count = nullptr;
    CustomButton *m_take = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    std::optional<std::vector<MessengerDialog>> m_shownDialogs;
};

} // namespace merrow
