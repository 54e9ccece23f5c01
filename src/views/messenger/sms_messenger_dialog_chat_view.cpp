/*
 * Shows the SMS conversation with one number inside a shared chat frame. The constructor connects
 * the frame's buttons to this class, subscribes to the controller and then asks it to load. Each
 * state returns by two paths: render chooses what the frame displays, and announce raises error
 * alerts and leaves the page. Sending, closing and history keep no copy of the dialog; they read
 * the controller's current state at the moment of the click.
 */
#include "views/messenger/sms_messenger_dialog_chat_view.h"

#include "bloc/messenger/sms_messenger_dialog_chat_rules.h"
#include "bloc/voip/voip_bloc.h"
#include "core/translations.h"
#include "models/helpers/transformer_helper.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/app_icons.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "ui/widgets/modal_bottom_sheet.h"
#include "views/tessar_info/tessar_info_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace merrow {

namespace {

// The height is fixed because the sender rows scroll inside the sheet, so a long list does not
// enlarge it.
constexpr int kSenderSheetHeight = 185;
// Holds only the source text; render passes it through tr when it shows it.
const char *const kNoNumbers =
    "There are no numbers in the project that support sending SMS. Please activate at least 1 number in your "
    "Quendrova account or contact the project administrator.";

} // namespace

// The frame must exist before the subscriptions, since render uses m_frame without a check. The
// load event goes last, so the states it causes find both subscribers in place.
SMSMessengerDialogChatView::SMSMessengerDialogChatView(BlocHandle<SMSMessengerDialogChatBloc> bloc,
                                                       SMSMessengerDialogChatArgs args, ChatScreenLinks links,
                                                       QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_args(std::move(args)), m_links(std::move(links))
{
    setObjectName(routeName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LorvelChat::Options chat = m_links.chatOptions([this](const ChatMessage &message) { send(message); });
    chat.countSmsSegments = true;
    // The current user is left empty here because the manager is known only from a loaded state;
    // render fills it in then.
    m_frame = new ChatScreenFrame(
        ChatScreenFrame::Params{
            .currentUser = {},
            .chat = std::move(chat),
            .onBack = m_links.back(),
            .onReload = [this] { m_bloc->add(SMSMessengerDialogChatLoadEvent{m_args.number, std::nullopt}); },
            .onClose =
                [this] {
                    // Only a loaded state with a dialog has an id to close; in other states the
                    // button does nothing.
                    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&m_bloc->state());
                    if (loaded && loaded->dialog)
                        m_bloc->add(SMSMessengerDialogChatCloseDialogEvent{loaded->dialog->id});
                },
            .onHistory = [this] { openHistory(); },
            .onMenu = [this](int id) { chooseMenu(id); },
            .menuItems = [this] { return menuItems(); },
            .copyText = m_links.copyText,
        },
        this);
    layout->addWidget(m_frame);
    m_frame->setTitle(TransformerHelper::prettyDirectionTransformer(m_args.number));
    m_frame->title()->setFont(styles::openSans(styles::getFontSizeMedium(this) + 4, 400));
    // The title shows the formatted number, while this line gets the cleared form, the same form
    // send uses for the recipient.
    m_frame->setNumberLine({}, TransformerHelper::clearedPhoneNumber(m_args.number), false);
    // Whether avatars are shown depends on the window's width, so the choice is made again as the
    // width changes.
    followWindowWidth(this, [this](double w) { m_frame->chat()->setShowAvatars(styles::isShowAvatarInMessage(w)); });

    bindView(this, m_bloc.get(), [this](const SMSMessengerDialogChatState &state) { render(state); });
    listenBloc(this, m_bloc.get(), [this](const SMSMessengerDialogChatState &state) { announce(state); });
    m_bloc->add(SMSMessengerDialogChatLoadEvent{m_args.number, std::nullopt});
}

// The sheet may still be open when the chat goes away, and its rows would then offer senders for a
// chat that no longer exists. The guarded pointer is null if the sheet was destroyed earlier.
SMSMessengerDialogChatView::~SMSMessengerDialogChatView()
{
    if (m_sheet)
        m_sheet->dismiss();
}

// The ids are the contract with chooseMenu: 1 places a call, 0 opens the caller information. They
// do not follow the order of the entries, so reordering the list is harmless but renumbering is
// not.
std::vector<ChatMenuItem> SMSMessengerDialogChatView::menuItems() const
{
    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&m_bloc->state());
    const bool hasDialog = loaded && loaded->dialog;
    return {
        {.id = 1, .text = QStringLiteral("Call"), .icon = QStringLiteral("call")},
        {.divider = true},
        {.id = 0, .text = QStringLiteral("Tessarin info"), .icon = QStringLiteral("manage_history"), .enabled = hasDialog},
    };
}

// The buttons are set before the early returns, so states without a dialog also update them. After
// an error, for example, loaded is null, hasDialog is false, and the close and history buttons
// disappear along with the menu.
void SMSMessengerDialogChatView::render(const SMSMessengerDialogChatState &state)
{
    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&state);
    const bool hasDialog = loaded && loaded->dialog;
    m_frame->setCloseVisible(hasDialog);
    // The menu needs a loaded state but no dialog, because a number without an SMS dialog can
    // still be called.
    m_frame->setMenuVisible(loaded);
    // Keep this condition the same as the one in openHistory, which checks it again on the click.
    m_frame->setHistoryVisible(hasDialog && loaded->dialog->showHistoryButton && !loaded->previousDialogId.isEmpty());
    // Only a negative answer has its own text. A positive one falls through to the loading body
    // below and waits there for the loaded state.
    if (const auto *enabled = std::get_if<SMSMessengerIsEnabledState>(&state); enabled && !enabled->enabled) {
        m_frame->setBodyText(tr(kNoNumbers));
        m_frame->showBody(ChatScreenFrame::Body::text);
        return;
    }
    if (std::holds_alternative<SMSMessengerDialogChatErrorState>(state)
        || std::holds_alternative<SMSMessengerNoVeskIdState>(state)) {
        m_frame->showBody(ChatScreenFrame::Body::error);
        return;
    }
    if (!loaded) {
        m_frame->showBody(ChatScreenFrame::Body::loading);
        return;
    }
    LorvelChat *chat = m_frame->chat();
    chat->setCurrentUser(loaded->manager);
    chat->setMessages(loaded->getChatViewMessages());
    // Counterpart of the noteSending calls made when a message leaves; it runs after the new
    // messages have been set.
    m_frame->confirmSent(loaded->sent);
    m_frame->showBody(ChatScreenFrame::Body::chat);
}

// Handles effects that belong to a state's arrival rather than to the picture: an alert for an
// error and one step back for a close.
void SMSMessengerDialogChatView::announce(const SMSMessengerDialogChatState &state)
{
    if (const auto *error = std::get_if<SMSMessengerDialogChatErrorState>(&state)) {
        QPointer<SMSMessengerDialogChatView> self(this);
        // Copied because the alert is created after this method has returned, when the state
        // reference may no longer be valid.
        const SmsChatError shown = error->error;
        // A zero delay postpones the alert until control is back in the event loop, so no widget
        // is created while the state is still being delivered.
        QTimer::singleShot(0, this, [self, shown] {
            if (!self)
                return;
            // The support link can be offered only with a launcher to open it; otherwise the same
            // text appears without a link.
            if (shown.withSupportLink && self->m_links.launcher)
                new SnackBarAlert(self, merrow::tr(shown.text), true,
                                  SnackBarLink{self->m_links.supportChatUrl, merrow::tr("support"),
                                               *self->m_links.launcher});
            else
                new SnackBarAlert(self, merrow::tr(shown.text));
        });
    } else if (std::holds_alternative<SMSMessengerDialogChatCloseState>(state) && !m_left) {
        // Set before the page is popped, so a repeated close state cannot pop the page underneath
        // as well.
        m_left = true;
        if (m_links.popPage)
            m_links.popPage();
    }
}

// A message is dropped unless the chat is loaded, because the senders and the dialog come from the
// loaded state. smsSendAction then selects the route.
void SMSMessengerDialogChatView::send(const ChatMessage &message)
{
    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&m_bloc->state());
    if (!loaded)
        return;
    const QString to = TransformerHelper::clearedPhoneNumber(m_args.number);
    switch (smsSendAction(*loaded)) {
    // Takes the first sender without a check, so this action requires a non-empty list of senders.
    case SmsSendAction::initiateFromOnlySender:
        m_frame->noteSending(message.text);
        m_bloc->add(SMSMessengerInitiateDialogEvent{loaded->senders.first(), to, message.text});
        return;
    // Reads the dialog's id directly, so this action requires a state that has a dialog.
    case SmsSendAction::sendIntoDialog:
        m_frame->noteSending(message.text);
        m_bloc->add(SMSMessengerDialogChatSendMessageEvent{to, message.text, loaded->dialog->id});
        return;
    // Nothing is noted as being sent yet; that happens when a number is clicked, and closing the
    // sheet without a choice sends nothing.
    case SmsSendAction::chooseSender:
        chooseSender(loaded->senders, to, message.text);
        return;
    }
}

// Builds one row per sender and opens them in a sheet. The recipient and the text are copied into
// each row's handler, because the arguments are gone by the time the manager clicks.
void SMSMessengerDialogChatView::chooseSender(const QStringList &senders, const QString &to, const QString &text)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("smsSenderSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    auto *title = new QLabel(tr("Send SMS from number:"), content);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(styles::openSans(20, 400));
    column->addWidget(title);
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(0);
    QPointer<SMSMessengerDialogChatView> self(this);
    for (const QString &sender : senders) {
        auto *row = new QPushButton(list);
        row->setObjectName(QStringLiteral("sender"));
        // The row displays a formatted number, so the original value is kept in this property.
        row->setProperty("number", sender);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(40);
        row->setFont(styles::openSans(16, 400));
        row->setText(TransformerHelper::prettyDirectionTransformer(sender));
        const AppPicture flag = AppIcons::flag(TransformerHelper::getFlagByPhone(sender));
        // The flag is drawn for the screen's pixel density; at a ratio of 2, 24 by 18 logical
        // pixels need a 48 by 36 picture to look sharp.
        row->setIcon(QIcon(renderPicture(flag.path, QSize(24, 18), std::nullopt, devicePixelRatioF())));
        row->setIconSize(QSize(24, 18));
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;border-bottom:1px solid #e0e0e0;padding:6px}"));
        // The sheet is dismissed last because the clicked row and the values captured here belong
        // to it. m_sheet is read at the click, since it is assigned only after the rows are built.
        connect(row, &QPushButton::clicked, this, [self, sender, to, text] {
            if (!self)
                return;
            self->m_frame->noteSending(text);
            self->m_bloc->add(SMSMessengerInitiateDialogEvent{sender, to, text});
            if (self->m_sheet)
                self->m_sheet->dismiss();
        });
        rows->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_sheet = ModalBottomSheet::open(this, content, {.height = kSenderSheetHeight});
}

// Asks for the previous dialog when there is one. Otherwise the frame is told that there is no
// more history, so the request still gets an answer.
void SMSMessengerDialogChatView::openHistory()
{
    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&m_bloc->state());
    if (loaded && loaded->dialog && loaded->dialog->showHistoryButton && !loaded->previousDialogId.isEmpty()) {
        m_bloc->add(SMSMessengerDialogChatLoadHistoryEvent{loaded->dialog->clientId, loaded->previousDialogId});
        return;
    }
    m_frame->noMoreHistoryLater();
}

// Information requires a loaded dialog; id 0 without one ends at the check for id 1 below and does
// nothing. Calling works in any state, since it uses only the number the page was opened with.
void SMSMessengerDialogChatView::chooseMenu(int id)
{
    const auto *loaded = std::get_if<SMSMessengerDialogChatLoadedState>(&m_bloc->state());
    if (id == 0 && loaded && loaded->dialog) {
        if (!m_links.context.navigator)
            return;
        // The loaded client id is preferred; a missing or empty one is replaced by the id given
        // when the page was opened.
        const QString clientId = loaded->clientId && !loaded->clientId->isEmpty() ? *loaded->clientId
                                                                                  : m_args.googleClientId;
        m_links.context.navigator->pushNamed(TessarInfoView::routeName(),
                                             TessarInfoArgs{clientId, loaded->dialog->phone});
        return;
    }
    if (id != 1)
        return;
    // When placeCall returns false, neither the notice nor the call view appears.
    if (!m_links.context.placeCall(this, m_args.number))
        return;
    new SnackBarInfo(this, tr("Calling to") + u' ' + m_args.number);
    if (m_links.context.openCallView)
        m_links.context.openCallView(m_args.number);
}

} // namespace merrow
