#pragma once

#include "models/messenger/chat_message.h"

#include <QAbstractListModel>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QToolButton;

namespace merrow {

class Clock;
class UrlLauncher;

// The input field of the chat: Enter sends, Shift + Enter breaks the line; it grows with its text
// from one line up to 11 and scrolls beyond.
class ChatInputField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatInputField(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int maxLines = 11;

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int lineCount() const;
};

// The messages of a chat, newest first (row 0 is the newest, drawn at the bottom), with the place
// of each one's separator, name, avatar and bubble corners worked out once per list.
class ChatMessagesModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        ChatMessage message;
        QString html;         // the text with its links
        bool hasLinks = false;
        QString separator;    // the date separator above it, or empty
        bool own = false;     // written by the current user
        bool showName = false;
        bool showAvatar = false;
        bool joinsAbove = false; // a run of the same author continues above (square corner)
        bool joinsBelow = false; // ... and below
        bool sameAuthorAbove = false;
    };

    using QAbstractListModel::QAbstractListModel;
    void setMessages(std::vector<ChatMessage> newestFirst, const ChatUser &currentUser, const QDateTime &now,
                     const QTimeZone &zone);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Rows top to bottom: display row 0 is the oldest message.
    const Row &displayRow(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

private:
    std::vector<Row> m_rows; // oldest first
};

// Paints one message row: separator, name, avatars, bubble with its text and time; finds the link
// under a point.
class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChatMessageDelegate(const ChatMessagesModel &model, QObject *parent);
    void setShowAvatars(bool show);
    void setMaxBubbleWidth(int width) { m_maxBubble = width; }
    void setZone(const QTimeZone &zone) { m_zone = zone; }
    void clearCache();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The link at `pos` of the row drawn in `rect`, or empty.
    QString linkAt(const QModelIndex &index, const QRect &rect, const QPoint &pos) const;

private:
    struct Layout {
        QRect separator, name, leftAvatar, rightAvatar, bubble, text, time;
        int height = 0;
    };
    Layout layoutRow(int row, int width) const;
    int estimateRow(int row, int width) const;
    QTextDocument &documentFor(int row, int textWidth) const;
    int bubbleWidth(int rowWidth) const;

    const ChatMessagesModel &m_model;
    bool m_showAvatars = true;
    int m_maxBubble = 300;
    QTimeZone m_zone;
    // Laid-out texts of the rows seen lately, by row.
    mutable QHash<int, std::pair<int, std::shared_ptr<QTextDocument>>> m_documents;
    struct RowHeight {
        int width = 0;
        int height = 0;
        bool exact = false; // measured, not estimated
    };
    mutable QHash<int, RowHeight> m_heights;
};

// The chat view both chat screens embed: the messages with date separators, names, avatars,
// bubbles and clickable links, a button back to the newest message, and an input bar with the
// leading controls, the growing text field and the send button. With the SMS counter on, the
// field's label counts characters and SMS segments.
class LorvelChat : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;                  // the input's hint, already translated
        bool countSmsSegments = false; // the label counts SMS segments
        int maxBubbleWidth = 300;
        QTimeZone zone = QTimeZone::systemTimeZone();
        const Clock *clock = nullptr; // "now" for the separators; the system clock without one
        UrlLauncher *launcher = nullptr;
        // Sending: called with the new message (author: the current user) when the text is not empty.
        // The view keeps the text; the screen clears it when it takes the message.
        std::function<void(const ChatMessage &message)> onSend;
    };

    LorvelChat(ChatUser currentUser, Options options, QWidget *parent = nullptr);

    void setMessages(std::vector<ChatMessage> newestFirst);
    void setCurrentUser(const ChatUser &user);
    // Controls before the text field (the screen's phone-number request); null removes them.
    void setLeadingControls(QWidget *controls);
    void setShowAvatars(bool show);

    QString text() const;
    void setText(const QString &text);
    void clearText();

    ChatInputField *input() const { return m_input; }
    QLabel *label() const { return m_label; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *scrollDownButton() const { return m_scrollDown; }
    QListView *list() const { return m_list; }
    ChatMessagesModel &model() { return m_model; }
    ChatMessageDelegate &delegate() { return *m_delegate; }

    // The link at a point of the list's viewport, or empty; a click there opens it.
    QString linkAt(const QPoint &viewportPos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void send();
    void updateLabel();
    void updateScrollButton();
    void placeScrollButton();
    void updateTopGap();
    void openLink(const QString &link);

    ChatUser m_currentUser;
    Options m_options;
    ChatMessagesModel m_model;
    ChatMessageDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QToolButton *m_scrollDown = nullptr;
    QWidget *m_leadingSlot = nullptr;
    QWidget *m_leading = nullptr;
    QLabel *m_label = nullptr;
    ChatInputField *m_input = nullptr;
    QToolButton *m_send = nullptr;
};

} // namespace merrow
