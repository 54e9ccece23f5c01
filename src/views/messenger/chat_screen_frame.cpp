/*
 * Draws the frame around a chat: a top bar with title, number and buttons, a stack of four bodies
 * (loading, error, chat, text) and a history button floating over the stack. The owner drives it
 * through the setters and showBody, and user actions go back through the callbacks in m_params,
 * which may be empty. Closing asks for confirmation in a dialog first. Holding the number, or the
 * title while the number row is hidden, copies the stored number through one shared timer.
 * Messages are put off to the next turn of the event loop.
 */
#include "views/messenger/chat_screen_frame.h"

#include "core/translations.h"
#include "ui/buttons/custom_button.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

namespace {

constexpr int kLongPressMs = 500;

// A changed palette alone does not make a plain child widget paint its background; auto fill must
// be on as well. The palette is copied, altered and set back because a widget's palette cannot be
// edited in place.
void whiteBackground(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Qt::white);
    widget->setPalette(p);
}

} // namespace

// Asks whether to end the conversation and calls `onYes` only for "Yes"; "No" and the Escape key
// reject. The dialog deletes itself on closing, so a pointer to it must not be used after that.
// `parent` also supplies the display width for the font and the dialog's size.
ChatCloseDialog::ChatCloseDialog(std::function<void()> onYes, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ChatCloseDialog"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#ChatCloseDialog { background: white; border: 1px solid rgba(0,0,0,31); "
                                 "border-radius: 12px; }"));
    const double w = styles::displayWidth(parent);
    const double fontSize = styles::getFontSizeExtraLarge(w);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *title = new QLabel(tr("Are you sure you want to end the conversation?"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(styles::openSans(fontSize, 400));
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_yes = new PrimaryButton({.text = tr("Yes"),
                               .onPressed =
                                   [this, onYes = std::move(onYes)] {
                                       // The callback runs while the dialog is still open;
                                       // accept() then closes it, which also leads to its
                                       // deletion.
                                       if (onYes)
                                           onYes();
                                       accept();
                                   },
                               .fontSize = fontSize});
    m_yes->setObjectName(QStringLiteral("yesButton"));
    m_no = new CancelButton({.text = tr("No"), .onPressed = [this] { reject(); }, .fontSize = fontSize});
    m_no->setObjectName(QStringLiteral("noButton"));
    m_yes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_no->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_yes, 1);
    row->addWidget(m_no, 1);
    column->addLayout(row);
    // Leaves 40 pixels of the display width free but never goes below 280: a width of 360 gives
    // 320, while 300 would give 260 and is raised to 280.
    setFixedWidth(std::max(280, int(w) - 40));
}

// Builds every widget once and wires it up; later calls only change texts, visibility and the
// current body. The close, menu and history buttons and the number row start hidden until their
// setters show them.
ChatScreenFrame::ChatScreenFrame(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    whiteBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatTopBar"));
    whiteBackground(bar);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(4, 4, 8, 4);
    barColumn->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setIcon(tintedIcon(QStringLiteral("arrow_back"), Qt::black));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(48, 48);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(tr("Back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_params.onBack)
            m_params.onBack();
    });
    row->addWidget(m_back);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("chatTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_title->setFont(styles::openSans(20, 400));
    // Lets eventFilter see presses on the label, which handles the mouse itself because its text
    // can be selected. The number label gets the same filter.
    m_title->installEventFilter(this);
    row->addWidget(m_title, 0);
    m_close = new QToolButton(bar);
    m_close->setObjectName(QStringLiteral("closeDialogButton"));
    m_close->setFixedSize(30, 30);
    m_close->setIcon(tintedIcon(QStringLiteral("check"), palette::green, 16));
    m_close->setIconSize(QSize(16, 16));
    m_close->setCursor(Qt::PointingHandCursor);
    // A radius of half the fixed side turns the square button into a circle: 15 for 30 pixels
    // here, 20 for 40 on the history button.
    m_close->setStyleSheet(QStringLiteral("QToolButton{border:2px solid #4BAE50;border-radius:15px;background:white}"));
    m_close->setToolTip(tr("Close dialog"));
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, [this] { confirmClose(); });
    row->addWidget(m_close);
    row->addStretch(1);
    m_menu = new QToolButton(bar);
    m_menu->setObjectName(QStringLiteral("chatMenuButton"));
    m_menu->setIcon(tintedIcon(QStringLiteral("more_vert"), Qt::black));
    m_menu->setIconSize(QSize(24, 24));
    m_menu->setFixedSize(40, 40);
    m_menu->setAutoRaise(true);
    m_menu->setCursor(Qt::PointingHandCursor);
    m_menu->hide();
    connect(m_menu, &QToolButton::clicked, this, [this] {
        QMenu *menu = openMenu();
        // Lines up the right edges of menu and button, so the menu opens to the left: a 40 pixel
        // button and a 200 pixel menu give x = -160 from the button's left edge. The y offset puts
        // the menu just below the button.
        if (menu)
            menu->popup(m_menu->mapToGlobal(QPoint(m_menu->width() - menu->sizeHint().width(), m_menu->height())));
    });
    row->addWidget(m_menu);
    barColumn->addLayout(row);
    m_numberRow = new QWidget(bar);
    m_numberRow->setFixedHeight(26);
    auto *numberLayout = new QHBoxLayout(m_numberRow);
    numberLayout->setContentsMargins(65, 0, 0, 0);
    m_number = new QLabel(m_numberRow);
    m_number->setObjectName(QStringLiteral("chatNumber"));
    m_number->setTextFormat(Qt::PlainText);
    m_number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_number->setFont(styles::openSans(styles::getFontSizeLarge(this), 400));
    m_number->installEventFilter(this);
    numberLayout->addWidget(m_number);
    numberLayout->addStretch(1);
    m_numberRow->hide();
    barColumn->addWidget(m_numberRow);
    column->addWidget(bar);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#e0e0e0"));
    column->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_loading = new LoadingView(m_stack);
    m_error = new ErrorPage(
        [this] {
            if (m_params.onReload)
                m_params.onReload();
        },
        m_stack);
    // The chat exists from the start, even while another body shows. Switching bodies only hides
    // it, so text typed into it is kept through a loading or error page.
    m_chat = new LorvelChat(m_params.currentUser, m_params.chat, m_stack);
    m_text = new QLabel(m_stack);
    m_text->setObjectName(QStringLiteral("chatBodyText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setContentsMargins(30, 30, 30, 30);
    m_text->setFont(styles::openSans(styles::getFontSizeLarge(this), 400));
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_chat);
    m_stack->addWidget(m_text);
    column->addWidget(m_stack, 1);

    // A child of the frame that sits in no layout, so that it can float over the body;
    // placeHistoryButton has to set its position.
    m_history = new QToolButton(this);
    m_history->setObjectName(QStringLiteral("historyButton"));
    m_history->setFixedSize(40, 40);
    m_history->setIcon(tintedIcon(QStringLiteral("history"), Qt::white, 20));
    m_history->setIconSize(QSize(20, 20));
    m_history->setCursor(Qt::PointingHandCursor);
    m_history->setStyleSheet(QStringLiteral("QToolButton{background:#4BAE50;border-radius:20px}"));
    m_history->hide();
    connect(m_history, &QToolButton::clicked, this, [this] {
        if (m_params.onHistory)
            m_params.onHistory();
    });
    // Single shot, so one hold copies at most once however long it lasts.
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] { copyNumber(); });
    showBody(Body::loading);
}

void ChatScreenFrame::showBody(Body body)
{
    m_bodyKind = body;
    switch (body) {
    case Body::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case Body::error:
        m_stack->setCurrentWidget(m_error);
        break;
    case Body::chat:
        m_stack->setCurrentWidget(m_chat);
        break;
    case Body::text:
        m_stack->setCurrentWidget(m_text);
        break;
    }
}

void ChatScreenFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing goes to the chat, not to the page under it.
    m_chat->input()->setFocus(Qt::OtherFocusReason);
}

void ChatScreenFrame::setBodyText(const QString &text)
{
    m_text->setText(text);
}

void ChatScreenFrame::setTitle(const QString &text, const QString &tooltip)
{
    m_title->setText(text);
    m_title->setToolTip(tooltip);
}

// `shown` is for display and `copy` is what a long press puts on the clipboard. `copy` counts even
// when the row is hidden, because holding the title then copies it; an empty `copy` turns copying
// off.
void ChatScreenFrame::setNumberLine(const QString &shown, const QString &copy, bool visible)
{
    m_number->setText(shown);
    m_copyNumber = copy;
    m_numberRow->setVisible(visible);
}

void ChatScreenFrame::setCloseVisible(bool visible)
{
    m_close->setVisible(visible);
}

void ChatScreenFrame::setMenuVisible(bool visible)
{
    m_menu->setVisible(visible);
}

void ChatScreenFrame::setHistoryVisible(bool visible)
{
    m_history->setVisible(visible);
    placeHistoryButton();
}

// open() returns without waiting for an answer, so the returned dialog is still showing. It
// deletes itself when closed, so do not keep the pointer beyond that.
ChatCloseDialog *ChatScreenFrame::confirmClose()
{
    auto *dialog = new ChatCloseDialog(m_params.onClose, this);
    dialog->open();
    return dialog;
}

// Builds a fresh menu on each call, so texts and enabled states are those menuItems() gives at
// that moment. It returns null when no item source is set; otherwise the caller has to show the
// menu, which deletes itself on closing.
QMenu *ChatScreenFrame::openMenu()
{
    if (!m_params.menuItems)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ChatScreenFrame> self(this);
    for (const ChatMenuItem &item : m_params.menuItems()) {
        if (item.divider) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(tintedIcon(item.icon, palette::text75, 24), merrow::tr(item.text));
        action->setEnabled(item.enabled);
        action->setData(item.id);
        // The id is copied because the items last only for the loop, while the action fires later.
        connect(action, &QAction::triggered, this, [self, id = item.id] {
            if (self && self->m_params.onMenu)
                self->m_params.onMenu(id);
        });
    }
    return menu;
}

void ChatScreenFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHistoryButton();
}

void ChatScreenFrame::placeHistoryButton()
{
    // Puts the button 12 pixels from the right edge with its centre 60 pixels below the top of the
    // stack. In a frame 400 wide with the stack at y = 80, the 40 pixel button lands at (348,
    // 120). raise() keeps it above the body.
    m_history->move(width() - m_history->width() - 12, m_stack->y() + 60 - m_history->height() / 2);
    m_history->raise();
}

void ChatScreenFrame::confirmSent(int sent)
{
    // `sent` is a running count, and only growth matters. With 2 seen, another 2 is ignored while
    // 3 goes on, so repeating a count cannot clear the input twice.
    if (sent <= m_seenSent)
        return;
    m_seenSent = sent;
    // The input is emptied only if it still holds the pending text. With "Hi" pending, an input of
    // "Hi" is cleared, but one changed to "Hi again" stays.
    if (m_chat->text() == m_pendingText)
        m_chat->clearText();
    m_pendingText.clear();
}

// The zero timer lets the current handler finish before the bar is made. `text` is captured by
// value because the caller's string may be gone by then.
void ChatScreenFrame::alertLater(const QString &text)
{
    QPointer<ChatScreenFrame> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (self)
            new SnackBarAlert(self, text);
    });
}

void ChatScreenFrame::noMoreHistoryLater()
{
    QPointer<ChatScreenFrame> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            new SnackBarInfo(self, tr("No more closed dialogs found"));
    });
}

void ChatScreenFrame::copyNumber()
{
    if (m_copyNumber.isEmpty())
        return;
    if (m_params.copyText)
        m_params.copyText(m_copyNumber);
    QPointer<ChatScreenFrame> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            new SnackBarInfo(self, tr("Number copied to clipboard"));
    });
}

bool ChatScreenFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Holding the number (or, in the SMS chat, the title) copies its digits.
    const bool copies = watched == m_number || (watched == m_title && !m_numberRow->isVisible());
    // A press starts the 500 ms countdown and a release or leave stops it: letting go after 300 ms
    // copies nothing. The events are only watched and still reach the label, so selecting text
    // with the mouse keeps working.
    if (copies && event->type() == QEvent::MouseButtonPress) {
        m_longPress.start();
    } else if (copies && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave)) {
        m_longPress.stop();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace merrow
