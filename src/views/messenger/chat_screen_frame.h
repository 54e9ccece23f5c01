#pragma once

#include "views/messenger/lorvel_chat.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace merrow {

class UrlLauncher;

// "Are you sure you want to end the conversation?" with "Yes" and "No"; Escape answers "No".
class ChatCloseDialog : public QDialog {
    Q_OBJECT
public:
    ChatCloseDialog(std::function<void()> onYes, QWidget *parent);
    QAbstractButton *yesButton() const { return m_yes; }
    QAbstractButton *noButton() const { return m_no; }

private:
    QAbstractButton *m_yes = nullptr;
    QAbstractButton *m_no = nullptr;
};

// One entry of a chat's pop-up menu: the value reported when chosen, the English text (translated
// when the menu is built), an icon and whether it can be chosen.
struct ChatMenuItem {
    int id = 0;
    QString text;
    QString icon;
    bool enabled = true;
    bool divider = false;
};

// What both chat screens share: a white top bar (back arrow, title, round close button, menu
// button, and the number line under the title), the body (loading view, error page, the chat view
// or a text), and the round history button at the top right of the body.
class ChatScreenFrame : public QWidget {
    Q_OBJECT
public:
    struct Params {
        ChatUser currentUser;
        LorvelChat::Options chat;
        std::function<void()> onBack;
        std::function<void()> onReload;       // the error page's button
        std::function<void()> onClose;        // "Yes" in the close confirmation
        std::function<void()> onHistory;      // the history button
        std::function<void(int id)> onMenu;   // a chosen menu entry
        // The menu's entries, built afresh at each opening (so they follow the language).
        std::function<std::vector<ChatMenuItem>()> menuItems;
        std::function<void(const QString &text)> copyText; // the clipboard
    };

    enum class Body { loading, error, chat, text };

    explicit ChatScreenFrame(Params params, QWidget *parent = nullptr);

    void showBody(Body body);
    Body body() const { return m_bodyKind; }
    void setBodyText(const QString &text);
    void setTitle(const QString &text, const QString &tooltip = {});
    // The number line under the title; `copy` is what a long press copies. Hidden when `visible` is false.
    void setNumberLine(const QString &shown, const QString &copy, bool visible);
    void setCloseVisible(bool visible);
    void setMenuVisible(bool visible);
    void setHistoryVisible(bool visible);
    // Keeps the typed text of a send until the service has taken it: `text` was just sent; once
    // `sent` (the controller's count of messages taken) grows, the input is emptied unless more was
    // typed meanwhile.
    void noteSending(const QString &text) { m_pendingText = text; }
    void confirmSent(int sent);
    // After the frame: an alert, or "No more closed dialogs found".
    void alertLater(const QString &text);
    void noMoreHistoryLater();
    // What a long press on the number does: copies its digits and says so.
    void copyNumber();
    // Opens the close confirmation.
    ChatCloseDialog *confirmClose();
    // Opens the pop-up menu now (tests choose through it).
    QMenu *openMenu();

    LorvelChat *chat() const { return m_chat; }
    QLabel *title() const { return m_title; }
    QLabel *numberLine() const { return m_number; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *menuButton() const { return m_menu; }
    QToolButton *historyButton() const { return m_history; }
    QToolButton *backButton() const { return m_back; }
    QLabel *bodyText() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeHistoryButton();

    Params m_params;
    Body m_bodyKind = Body::loading;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_menu = nullptr;
    QWidget *m_numberRow = nullptr;
    QLabel *m_number = nullptr;
    QString m_copyNumber;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    LorvelChat *m_chat = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_history = nullptr;
    QTimer m_longPress;
    int m_seenSent = 0;
    QString m_pendingText;
};

} // namespace merrow
