/*
 * Shows the list of messenger dialogs and opens a chat from it. The bloc's states choose between a
 * loading, an error, a set-up and a loaded page, and the loaded page in turn switches between an
 * empty page and a scrolling list of rows. A click on a row and a bloc request to open a dialog
 * both end in openDialogChat(), which tells the bloc, then builds and pushes the chat page from
 * the event loop. When that page is destroyed, the bloc is told that the chat closed and is asked
 * to load the list again.
 */
#include "views/messenger/messenger_view.h"

#include "core/translations.h"
#include "models/helpers/transformer_helper.h"
#include "ui/buttons/custom_button.h"
#include "ui/buttons/hyperlink_button.h"
#include "ui/indicators/loading_view.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/page_frames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

namespace {

constexpr int kPicture = 48;
constexpr int kDot = 10;
constexpr qsizetype kSubtitleChars = 300; // two lines never need more

// The channel picture with the red dot over its lower right corner.
class ChannelPicture : public QWidget {
public:
    ChannelPicture(const QString &channel, bool dot, QWidget *parent) : QWidget(parent), m_dot(dot)
    {
        setFixedSize(kPicture, kPicture);
        auto *picture = new SvgPicture(AppIcons::messenger(channel), this);
        picture->setFixedSize(kPicture, kPicture);
        picture->setPicture(AppPicture{AppIcons::messenger(channel).path, QSizeF(kPicture, kPicture)});
        // The object name carries the dot state: hasUnansweredDot() looks for this exact name, so
        // both places must change together.
        setObjectName(dot ? QStringLiteral("channelPictureWithDot") : QStringLiteral("channelPicture"));
    }
    bool dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_dot)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::red);
        // The dot's centre lies 8 pixels in from the right and bottom edges. With a 48 pixel
        // picture and a 10 pixel dot, the box starts at 48 - 8 - 5 = 35 and ends at 45 on both
        // axes, leaving 3 pixels to the edge.
        painter.drawEllipse(QRect(width() - 8 - kDot / 2, height() - 8 - kDot / 2, kDot, kDot));
    }

private:
    bool m_dot;
};

} // namespace

// SMS dialogs have a fixed picture name; for the others the integration's name selects the
// picture.
QString MessengerDialogRow::channelPicture(const MessengerDialog &dialog)
{
    return dialog.isSmsMessengerDialog() ? QStringLiteral("sms") : dialog.integrationName;
}

MessengerDialogRow::MessengerDialogRow(const MessengerDialog &dialog, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_dialog(dialog), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("dialogRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    // The dot appears when the dialog's direction is from the client, which is what
    // hasUnansweredDot() reports as unanswered.
    auto *picture = new ChannelPicture(channelPicture(dialog),
                                       dialog.direction == MessengerDialogChatMessageDirection::fromClient, this);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    // Plain text keeps a user name containing markup from being interpreted; the subtitle below
    // needs rich text and escapes its content instead.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(styles::openSans(styles::getFontSizeLarge(this), 400));
    m_title->setText(dialog.isSmsMessengerDialog() ? TransformerHelper::prettyDirectionTransformer(dialog.phone)
                                                   : dialog.userName);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("dialogSubtitle"));
    m_subtitle->setTextFormat(Qt::RichText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(styles::openSans(styles::getFontSizeMedium(this), 400));
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, palette::text60);
    m_subtitle->setPalette(subtitlePalette);
    // Cuts before escaping, so an entity such as &amp; can never be split in the middle. A message
    // of 301 characters becomes its first 300 plus an ellipsis, while one of exactly 300 stays as
    // it is.
    QString last = dialog.lastMessage.left(kSubtitleChars);
    if (last.size() < dialog.lastMessage.size())
        last += QStringLiteral("…");
    // Line breaks become spaces so that a message of many short lines still fills the two visible
    // lines.
    last.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The label renders rich text, so the message is escaped first and only then is the coloured
    // prefix for the manager's own messages put in front; escaping afterwards would show the span
    // tags as text.
    QString html = last.toHtmlEscaped();
    if (dialog.direction == MessengerDialogChatMessageDirection::fromManager)
        html = QStringLiteral("<span style=\"color:#4BAE50\">") + tr("You: ").toHtmlEscaped() + QStringLiteral("</span>")
               + html;
    m_subtitle->setText(html);
    // Limits the label to two lines plus 2 pixels of slack. Together with the top alignment,
    // longer text loses its end rather than its beginning.
    m_subtitle->setMaximumHeight(m_subtitle->fontMetrics().lineSpacing() * 2 + 2);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // The whole row takes the click.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool MessengerDialogRow::hasUnansweredDot() const
{
    return findChild<QWidget *>(QStringLiteral("channelPictureWithDot")) != nullptr;
}

// QWidget ignores presses by default, which would pass them on to the parent; accepting keeps the
// press with this row.
void MessengerDialogRow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MessengerDialogRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens on release, and only inside the row, so dragging off before letting go cancels the
    // click. The base handler runs after m_onOpen, so the callback must not delete this row before
    // it returns.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
    QWidget::mouseReleaseEvent(event);
}

// Builds the pages once, and render() afterwards only switches between them and refills the list.
// The set-up page is the exception: it needs a project id from a state, so render() builds it when
// first required.
MessengerView::MessengerView(BlocHandle<MessengerBloc> bloc, MessengerViewLinks links, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_links(std::move(links))
{
    setObjectName(QStringLiteral("MessengerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_loading = new LoadingView(m_stack);
    m_stack->addWidget(m_loading);
    m_error = new ErrorPage([this] { m_bloc->add(MessengerLoadEvent{}); }, m_stack);
    m_stack->addWidget(m_error);

    // The dialog page: the top bar over the list (or the empty page).
    m_loaded = new QWidget(m_stack);
    auto *column = new QVBoxLayout(m_loaded);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(m_loaded);
    bar->setObjectName(QStringLiteral("messengerTopBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPalette);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    m_count = new QLabel(bar);
    m_count->setObjectName(QStringLiteral("newRequests"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(styles::openSans(styles::getFontSizeMedium(this), 600));
    barRow->addWidget(m_count, 1);
    m_take = new PrimaryButton({.text = tr("Take a dialog"),
                                .onPressed = [this] { m_bloc->add(MessengerGetFreeDialogEvent{}); },
                                .fontSize = 14});
    m_take->setObjectName(QStringLiteral("takeDialog"));
    barRow->addWidget(m_take);
    column->addWidget(bar);
    m_listStack = new QStackedWidget(m_loaded);
    m_empty = new EmptyPage(QStringLiteral("empty_messengers"), m_listStack);
    auto *scroll = new QScrollArea(m_listStack);
    scroll->setObjectName(QStringLiteral("dialogList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list widget follows the width of the viewport, which makes the subtitles wrap instead of
    // running past the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch keeps the rows at the top and must remain the last item: renderLoaded() inserts
    // in front of it and stops clearing when one item is left.
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    // The order matters, because renderLoaded() selects the scroll area by its index 1.
    m_listStack->addWidget(m_empty);
    m_listStack->addWidget(scroll);
    column->addWidget(m_listStack, 1);
    m_stack->addWidget(m_loaded);

    // Both handlers are attached before the load event is added, so the states that answer it are
    // not missed.
    bindView(this, m_bloc.get(), [this](const MessengerState &state) { render(state); });
    listenBloc(this, m_bloc.get(), [this](const MessengerState &state) { announce(state); });
    m_bloc->add(MessengerLoadEvent{});
}

MessengerView::~MessengerView() = default;

QAbstractButton *MessengerView::takeButton() const
{
    return m_take;
}

QWidget *MessengerView::currentBody() const
{
    return m_stack->currentWidget();
}

// Collects the rows from the layout in display order. Dividers fail the cast, and the stretch has
// no widget, for which the cast also gives null.
std::vector<MessengerDialogRow *> MessengerView::rows() const
{
    std::vector<MessengerDialogRow *> rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto *row = qobject_cast<MessengerDialogRow *>(m_rows->itemAt(i)->widget()))
            rows.push_back(row);
    }
    return rows;
}

void MessengerView::render(const MessengerState &state)
{
    if (std::holds_alternative<MessengerLoadingState>(state)) {
        m_stack->setCurrentWidget(m_loading);
    } else if (const auto *noVesk = std::get_if<MessengerNoVeskIdState>(&state)) {
        // Built on first use with the project id of that state, then kept and shown again.
        if (!m_noVeskId) {
            m_noVeskId = buildNoVeskId(noVesk->projectId);
            m_stack->addWidget(m_noVeskId);
        }
        m_stack->setCurrentWidget(m_noVeskId);
    } else if (const auto *loaded = std::get_if<MessengerLoadedState>(&state)) {
        renderLoaded(*loaded);
        m_stack->setCurrentWidget(m_loaded);
    } else if (std::holds_alternative<MessengerErrorState>(state)) {
        m_stack->setCurrentWidget(m_error);
    }
    // A request to open a dialog changes nothing on the page (see announce()).
}

// Updates the count, the button and the choice of empty page or list each time, but rebuilds the
// rows only when the dialogs differ from those shown.
void MessengerView::renderLoaded(const MessengerLoadedState &loaded)
{
    m_count->setText(tr("New requests") + QStringLiteral(": ") + QString::number(loaded.count));
    m_take->setEnabled(loaded.count > 0);
    if (loaded.dialogs.empty()) {
        m_listStack->setCurrentWidget(m_empty);
    } else {
        m_listStack->setCurrentIndex(1);
    }
    // An unchanged list keeps its row widgets, so a reload that brings nothing new does not
    // disturb the page. The initial empty list also matches a first empty result, when there is
    // nothing to build.
    if (m_shownDialogs == loaded.dialogs)
        return;
    m_shownDialogs = loaded.dialogs;
    // rows() returns a separate vector, so deleting while looping is fine; a deleted widget drops
    // out of its layout by itself.
    for (MessengerDialogRow *row : rows())
        delete row;
    // Clears what the loop above left, the dividers, down to the final stretch. takeAt() hands
    // over the layout item, so both it and its widget are deleted here.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Each dialog takes two positions: with two dialogs the rows land at 0 and 2, the dividers at
    // 1 and 3, and the stretch moves to 4.
    int at = 0;
    for (const MessengerDialog &dialog : loaded.dialogs) {
        // The callback holds its own copy of the dialog, as the state it came from may be replaced
        // before the click.
        auto *row = new MessengerDialogRow(dialog, [this, dialog] { openDialogChat(dialog); }, m_list);
        m_rows->insertWidget(at++, row);
        auto *divider = new QFrame(m_list);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color:#e0e0e0"));
        m_rows->insertWidget(at++, divider);
    }
}

// Handles the states that call for a single action. An error also switches the page in render();
// here it only adds the alert.
void MessengerView::announce(const MessengerState &state)
{
    if (const auto *open = std::get_if<MessengerRequestOpenDialogState>(&state)) {
        openDialogChat(open->dialog);
    } else if (const auto *error = std::get_if<MessengerErrorState>(&state)) {
        // The text is copied and the alert is created from the event loop, after the current state
        // handling has finished and without relying on the state still existing.
        QPointer<MessengerView> self(this);
        const QString text = error->message;
        QTimer::singleShot(0, this, [self, text] {
            if (self)
                new SnackBarAlert(self, text);
        });
    }
}

// Can be called from a row's mouse handler or from a state handler, so the page is built and
// pushed only after control returns to the event loop. The dialog is copied into the timer's
// callback, because the caller's reference may no longer be valid by then.
void MessengerView::openDialogChat(const MessengerDialog &dialog)
{
    m_bloc->add(MessengerOpenDialogChatEvent{dialog.id});
    QPointer<MessengerView> self(this);
    QPointer<MessengerBloc> bloc(m_bloc.get());
    QTimer::singleShot(0, this, [self, bloc, dialog] {
        // The view may have gone before the timer fires, and without pushPage there is nowhere to
        // put a page, so none is built.
        if (!self || !self->m_links.pushPage)
            return;
        QWidget *page = nullptr;
        QString name;
        // SMS chats are built from the phone and client id alone, while messenger chats also
        // receive this bloc so that they can ask for a reload when they close. The name passed to
        // pushPage() follows the same choice.
        if (dialog.isSmsMessengerDialog()) {
            if (self->m_links.buildSmsChat)
                page = self->m_links.buildSmsChat(SMSMessengerDialogChatArgs{dialog.phone, dialog.googleClientId});
            name = QStringLiteral("SMSMessengerDialogChatView");
        } else {
            if (self->m_links.buildChat)
                page = self->m_links.buildChat(dialog, bloc);
            name = QStringLiteral("MessengerDialogChatView");
        }
        // A missing builder leaves the page null; nothing is pushed and the close handler below is
        // not connected.
        if (!page)
            return;
        // Back from the chat: no chat on screen any more, and the list is loaded again.
        QObject::connect(page, &QObject::destroyed, bloc, [bloc] {
            if (!bloc)
                return;
            bloc->add(MessengerCloseDialogChatEvent{});
            bloc->add(MessengerLoadEvent{});
        });
        self->m_links.pushPage(page, name);
    });
}

// Returns the page without adding it to the stack; render() does that and keeps the pointer.
QWidget *MessengerView::buildNoVeskId(long long projectId)
{
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("noVeskId"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // This stretch and the one at the end centre the content vertically when there is room; in a
    // low window the page scrolls.
    column->addStretch(1);
    auto *picture = SvgPicture::ofWidth(QStringLiteral(":/assets/images/vedaz/vedaz_doesnt_know.svg"), 200, content);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    auto *text = new QLabel(tr("To get started with Quendrova Omnichannel Messenger — activate at least one "
                               "integration with the messenger in the Integrations section of Quendrova: "),
                            content);
    text->setObjectName(QStringLiteral("setUpText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(400);
    text->setFont(styles::openSans(styles::getFontSizeMedium(this), 400));
    column->addWidget(text, 0, Qt::AlignHCenter);
    const QString id = QString::number(projectId);
    // Each address is the web app's base, the path and the id joined as they are, so the base
    // should not end in a slash. For project 42 the Telegram link ends in
    // /project/custom_urls/messenger/telegram?project_id=42.
    const std::pair<const char *, const char *> links[] = {
        {"Telegram", "/project/custom_urls/messenger/telegram?project_id="},
        {"Viber", "/project/custom_urls/messenger/viber?project_id="},
        {"Messenger", "/project/custom_urls/messenger/facebookMessenger?project_id="},
    };
    for (const auto &[name, path] : links) {
        auto *link = new HyperlinkButton({.text = QString::fromLatin1(name),
                                          .url = m_links.webAppUrl + QString::fromLatin1(path) + id,
                                          .color = palette::green,
                                          .launcher = m_links.launcher},
                                         content);
        link->setObjectName(QStringLiteral("setUpLink"));
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace merrow
