/*
 * Shows one messenger dialog as a chat screen by translating between a bloc and a ChatScreenFrame.
 * User actions in the frame come back through callbacks that mostly add events to the bloc. Its
 * states return along two paths: render() sets what the frame displays, while announce() handles
 * one-off effects such as an alert or leaving the screen. Both handlers are registered before the
 * first load event is added. The links struct supplies what lies outside the screen, such as
 * popping the page, copying text and the navigator.
 */
#include "views/messenger/messenger_dialog_chat_view.h"

#include "core/translations.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"
#include "models/messenger/request_phone_number_options.h"
#include "ui/navigator.h"
#include "ui/notifications/snack_bar.h"
#include "ui/painting/svg_picture.h"
#include "ui/styles.h"
#include "views/tessar_info/tessar_info_view.h"

#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace merrow {

// Fills only the fields that come from the links; SMS segment counting stays off and the bubble
// width stays 300 unless the caller changes the result.
LorvelChat::Options ChatScreenLinks::chatOptions(std::function<void(const ChatMessage &message)> onSend) const
{
    LorvelChat::Options chat;
    chat.hint = tr("Write message") + QStringLiteral(" ...");
    chat.clock = clock;
    chat.zone = zone;
    chat.launcher = launcher;
    chat.onSend = std::move(onSend);
    return chat;
}

// The returned function holds its own copy of popPage, so it stays valid after this struct is
// gone, and it does nothing when popPage is empty.
std::function<void()> ChatScreenLinks::back() const
{
    return [pop = popPage] {
        if (pop)
            pop();
    };
}

MessengerDialogChatView::MessengerDialogChatView(BlocHandle<MessengerDialogChatBloc> bloc, MessengerDialog dialog,
                                                 QPointer<MessengerBloc> page, ChatScreenLinks links, QWidget *parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_dialog(std::move(dialog)), m_page(std::move(page)),
      m_links(std::move(links))
{
    setObjectName(routeName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The current user is left empty here because the manager is known only from a loaded state;
    // render() sets it then.
    m_frame = new ChatScreenFrame(
        ChatScreenFrame::Params{
            .currentUser = {},
            .chat = m_links.chatOptions([this](const ChatMessage &message) { send(message); }),
            .onBack = m_links.back(),
            .onReload = [this] { m_bloc->add(MessengerDialogChatLoadEvent{}); },
            .onClose = [this] { m_bloc->add(MessengerDialogChatCloseDialogEvent{}); },
            .onHistory = [this] { openHistory(); },
            .onMenu = [this](int id) { chooseMenu(id); },
            .menuItems =
                [] {
                    return std::vector<ChatMenuItem>{
                        {.id = 0, .text = QStringLiteral("Tessarin info"), .icon = QStringLiteral("manage_history")}};
                },
            .copyText = m_links.copyText,
        },
        this);
    layout->addWidget(m_frame);
    m_frame->setTitle(StrHelper::ellipsis(styles::getEllipsisLengthName(this), m_dialog.userName), m_dialog.userName);
    // Avatars and the length of the shortened title both depend on the window width, so they are
    // worked out again here. The full name goes along as the second argument, since the first may
    // be cut.
    followWindowWidth(this, [this](double w) {
        m_frame->chat()->setShowAvatars(styles::isShowAvatarInMessage(w));
        m_frame->setTitle(StrHelper::ellipsis(styles::getEllipsisLengthName(w), m_dialog.userName), m_dialog.userName);
    });

    bindView(this, m_bloc.get(), [this](const MessengerDialogChatState &state) { render(state); });
    listenBloc(this, m_bloc.get(), [this](const MessengerDialogChatState &state) { announce(state); });
    m_bloc->add(MessengerDialogChatLoadEvent{});
}

MessengerDialogChatView::~MessengerDialogChatView() = default;

// Safe to run repeatedly: each call sets the frame from the state alone, except for the
// phone-request button, which is kept between calls.
void MessengerDialogChatView::render(const MessengerDialogChatState &state)
{
    const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&state);
    m_frame->setCloseVisible(loaded);
    m_frame->setMenuVisible(loaded);
    // Without a loaded dialog the header is emptied, so no number or history button from an
    // earlier state stays visible. Only the error state gets the error body; the others, the close
    // state included, show the loading body.
    if (!loaded) {
        m_frame->setNumberLine({}, {}, false);
        m_frame->setHistoryVisible(false);
        m_frame->showBody(std::holds_alternative<MessengerDialogChatErrorState>(state) ? ChatScreenFrame::Body::error
                                                                                       : ChatScreenFrame::Body::loading);
        return;
    }
    const QString phone = loaded->dialog.phone;
    m_frame->setNumberLine(phone.isEmpty() ? QString() : TransformerHelper::prettyDirectionTransformer(phone),
                           TransformerHelper::clearedPhoneNumber(phone), true);
    // The flag alone is not enough: history is loaded by the previous dialog's id, so an empty id
    // hides the button. openHistory() repeats this test.
    m_frame->setHistoryVisible(loaded->dialog.showHistoryButton && !loaded->previousDialogId.isEmpty());
    LorvelChat *chat = m_frame->chat();
    // The manager goes in before the messages, because the message model needs the current user to
    // mark rows as own.
    chat->setCurrentUser(loaded->manager);
    chat->setMessages(loaded->getChatViewMessages());
    // The button is built once while the number is unknown, and later states without a number keep
    // it, along with a menu that may be open. When a number arrives the controls are removed.
    // m_phoneRequest is a QPointer, so it reads null once the button is destroyed.
    if (phone.isEmpty() && !m_phoneRequest) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("requestPhoneNumber"));
        button->setIcon(tintedIcon(QStringLiteral("sms"), palette::green, 24));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setToolTip(tr("Request phone number"));
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        for (const QString &option : RequestPhoneNumberOptions::options()) {
            menu->addAction(option, this, [this, option] {
                m_bloc->add(MessengerDialogChatRequestPhoneNumberEvent{RequestPhoneNumberOptions::getMessage(option)});
            });
        }
        button->setMenu(menu);
        m_phoneRequest = button;
        chat->setLeadingControls(button);
    } else if (!phone.isEmpty() && m_phoneRequest) {
        chat->setLeadingControls(nullptr);
    }
    // Counterpart of noteSending() in send(): the frame learns from the loaded state what became
    // of the text it noted.
    m_frame->confirmSent(loaded->sent);
    m_frame->showBody(ChatScreenFrame::Body::chat);
}

void MessengerDialogChatView::announce(const MessengerDialogChatState &state)
{
    if (const auto *error = std::get_if<MessengerDialogChatErrorState>(&state)) {
        m_frame->alertLater(error->message);
    } else if (std::holds_alternative<MessengerDialogChatCloseState>(state) && !m_left) {
        // Set before anything else runs, so a repeated close state cannot pop a second page. The
        // list's bloc is held weakly and is asked to reload only if it still exists.
        m_left = true;
        if (m_page)
            m_page->add(MessengerLoadEvent{});
        if (m_links.popPage)
            m_links.popPage();
    }
}

void MessengerDialogChatView::send(const ChatMessage &message)
{
    m_frame->noteSending(message.text);
    m_bloc->add(MessengerDialogChatSendMessageEvent{message.text});
}

void MessengerDialogChatView::openHistory()
{
    // Reads the state at the moment of the click rather than relying on the button's visibility;
    // without a previous dialog the user is told there is no more history.
    const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&m_bloc->state());
    if (loaded && loaded->dialog.showHistoryButton && !loaded->previousDialogId.isEmpty()) {
        m_bloc->add(MessengerDialogChatLoadHistoryEvent{loaded->dialog.clientId, loaded->previousDialogId});
        return;
    }
    m_frame->noMoreHistoryLater();
}

void MessengerDialogChatView::chooseMenu(int id)
{
    // Id 0 is the single entry given to the frame in the constructor. The arguments come from the
    // dialog passed to the constructor, not from the loaded state.
    if (id != 0 || !m_links.context.navigator)
        return;
    m_links.context.navigator->pushNamed(TessarInfoView::routeName(),
                                         TessarInfoArgs{m_dialog.googleClientId, m_dialog.phone});
}

} // namespace merrow
