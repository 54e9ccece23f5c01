// The messenger page's, the chat's and the SMS chat's controllers against the demo service, and the
// page and chat screens over them.
#include "support/core_fixture.h"

#include "bloc/messenger/messenger_bloc.h"
#include "bloc/messenger/messenger_dialog_chat_bloc.h"
#include "bloc/messenger/sms_messenger_dialog_chat_bloc.h"
#include "bloc/messenger/sms_messenger_dialog_chat_rules.h"
#include "models/helpers/transformer_helper.h"
#include "ui/buttons/hyperlink_button.h"
#include "views/messenger/messenger_dialog_chat_view.h"
#include "views/messenger/messenger_view.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace merrow;
using namespace merrow::test;

namespace {

// Keeps every state a controller emits.
template <class B>
struct StateLog {
    // Recording starts with the first state emitted after construction; the state the bloc is
    // already in is left out. A test can therefore create the log late, so that states[0] is the
    // first reaction to its event. The slot holds this, so a connected log must not be copied or
    // moved.
    explicit StateLog(B &bloc)
    {
        QObject::connect(&bloc, &BlocBase::stateChanged, &bloc, [this, &bloc] { states.push_back(bloc.state()); });
    }
    // Counts the logged states that hold S. This finds states a handler merely passes through,
    // such as an error followed by a reload, which bloc.state() no longer shows once the handler
    // is done.
    template <class S>
    int count() const
    {
        return static_cast<int>(std::count_if(states.begin(), states.end(),
                                              [](const auto &s) { return std::holds_alternative<S>(s); }));
    }
    std::vector<typename B::StateType> states;
};

class MessengerBlocs : public CoreFixture {
protected:
    // Each controller goes as the program lets it go: disposed once no handler of it runs.
    BlocHandle<MessengerBloc> pageBloc(CoreBloc *coreBloc = nullptr)
    {
        // The page also loads and takes dialogs without a core controller. One is passed where a
        // test needs that link, as when the opened chat has to be reported to it.
        return BlocHandle<MessengerBloc>(new MessengerBloc(
            MessengerBloc::Dependencies{services.get<UserRepository>(), services.get<MessengerAPIRepository>(),
                                        notificationChannel(), messengerChannel(),
                                        services.get<ConnectivityRepository>(), coreBloc},
            timers.source()));
    }
    BlocHandle<MessengerDialogChatBloc> chatBloc(const QString &dialogId)
    {
        return BlocHandle<MessengerDialogChatBloc>(new MessengerDialogChatBloc(
            MessengerDialogChatBloc::Dependencies{services.get<UserRepository>(), services.get<MessengerAPIRepository>(),
                                                  messengerChannel(), services.get<ConnectivityRepository>()},
            dialogId, timers.source()));
    }
    BlocHandle<SMSMessengerDialogChatBloc> smsBloc(const QString &number)
    {
        return BlocHandle<SMSMessengerDialogChatBloc>(new SMSMessengerDialogChatBloc(
            SMSMessengerDialogChatBloc::Dependencies{services.get<UserRepository>(),
                                                     services.get<MessengerAPIRepository>(), messengerChannel(),
                                                     services.get<ConnectivityRepository>()},
            number, timers.source()));
    }
    // Waits for the state S and for the handlers to end, since a handler can emit S and then go on
    // to another state; a timeout gives null. The pointer leads into the bloc's current state, so
    // it is fetched again after a further event. A bloc already idle in S passes at once, so a
    // test that expects S a second time first waits for something else, such as a longer history.
    template <class S, class B>
    const S *waitFor(B &bloc)
    {
        if (!waitUntil([&bloc] { return std::holds_alternative<S>(bloc.state()) && bloc.runningHandlers() == 0; }))
            return nullptr;
        return std::get_if<S>(&bloc.state());
    }
    // Drops the messenger id alone and keeps the rest of the signed-in user, so the project id 101
    // is still there for the set-up state and its links.
    void signInWithoutVeskId()
    {
        User user = signedInUser();
        user.veskId.reset();
        users().setUser(user);
    }
};

} // namespace

TEST_F(MessengerBlocs, AManagerWithoutMessengerIdGetsTheSetUpStateAndNoRequest)
{
    signInWithoutVeskId();
    demo.api().clearRequests();
    auto bloc = pageBloc();
    bloc->add(MessengerLoadEvent{});
    const auto *noVesk = waitFor<MessengerNoVeskIdState>(*bloc);
    ASSERT_TRUE(noVesk);
    EXPECT_EQ(noVesk->projectId, 101);
    auto sms = smsBloc(QStringLiteral("+380501112233"));
    sms->add(SMSMessengerDialogChatLoadEvent{QStringLiteral("+380501112233"), std::nullopt});
    ASSERT_TRUE(waitFor<SMSMessengerNoVeskIdState>(*sms));
    // Looks through the requests of both controllers and rules out the dialog list; requests for
    // other methods are not checked here.
    for (const FakeRequest &request : demo.api().requests())
        EXPECT_NE(request.rpcMethod, "getOpenedDialogsByManager");
}

TEST_F(MessengerBlocs, LoadsTakesADialogAndCountsTheQueueOnlyWhenLoaded)
{
    startSession();
    auto bloc = pageBloc(core.get());
    StateLog<MessengerBloc> log(*bloc);
    // A queue event before anything was loaded asks nothing.
    demo.api().clearRequests();
    bloc->add(MessengerUpdateDialogsWithoutManagerEvent{});
    // A request that should not happen cannot be waited for. Settling gives a wrong one the chance
    // to show up before the requests are read.
    settle();
    EXPECT_TRUE(demo.api().requestsFor(QStringLiteral("getDialogsWithOutManager")).empty());

    bloc->add(MessengerLoadEvent{});
    const auto *loaded = waitFor<MessengerLoadedState>(*bloc);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->count, 2);
    ASSERT_EQ(loaded->dialogs.size(), 3u);

    bloc->add(MessengerGetFreeDialogEvent{});
    // The request to open the dialog is a passing state, followed by the loaded one, so the test
    // looks for it in the log; waitFor could miss it.
    ASSERT_TRUE(waitUntil([&] { return log.count<MessengerRequestOpenDialogState>() == 1; }));
    loaded = waitFor<MessengerLoadedState>(*bloc);
    ASSERT_TRUE(loaded);
    // One waiting dialog has moved over: the queue goes from 2 to 1 and the open list from 3 to 4.
    EXPECT_EQ(loaded->count, 1);
    EXPECT_EQ(loaded->dialogs.size(), 4u);
    const auto open = std::find_if(log.states.begin(), log.states.end(), [](const MessengerState &s) {
        return std::holds_alternative<MessengerRequestOpenDialogState>(s);
    });
    EXPECT_EQ(std::get<MessengerRequestOpenDialogState>(*open).dialog.id, "7106");

    // The chat on screen is told to the main controller, and forgotten on return.
    bloc->add(MessengerOpenDialogChatEvent{QStringLiteral("7106")});
    settle();
    EXPECT_EQ(core->openedDialogId(), "7106");
    bloc->add(MessengerCloseDialogChatEvent{});
    settle();
    EXPECT_EQ(core->openedDialogId(), "");
}

TEST_F(MessengerBlocs, TakingADialogFailsWithTheServiceTextOrWhenItIsNotAmongTheOpenOnes)
{
    auto bloc = pageBloc();
    bloc->add(MessengerLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerLoadedState>(*bloc));
    // A queued reply serves one call, and after it the demo answers by itself again. Here the
    // service hands out 9999, which is not in the list of open dialogs, so the page finds no
    // dialog to open and ends in an error instead of asking for a chat.
    demo.api().queueRpc(QStringLiteral("assignFreeDialogToManager"), FakeReply::result({{"dialogId", "9999"}}));
    bloc->add(MessengerGetFreeDialogEvent{});
    const auto *error = waitFor<MessengerErrorState>(*bloc);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Bad state: No element");

    demo.api().queueRpc(QStringLiteral("assignFreeDialogToManager"), FakeReply::error(500, "Queue is empty"));
    // The new load brings the page from the error back to the loaded state before the second try.
    // It leaves the queued reply untouched, since that is for another method.
    bloc->add(MessengerLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerLoadedState>(*bloc));
    bloc->add(MessengerGetFreeDialogEvent{});
    error = waitFor<MessengerErrorState>(*bloc);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Exception: Queue is empty");
}

TEST_F(MessengerBlocs, AClientMessageReloadsThePageAndOnlyItsOwnChat)
{
    startSession();
    ASSERT_TRUE(channelsOpen());
    auto page = pageBloc(core.get());
    page->add(MessengerLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerLoadedState>(*page));
    auto chat = chatBloc(QStringLiteral("7103"));
    chat->add(MessengerDialogChatLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerDialogChatLoadedState>(*chat));
    // Both controllers have finished loading by now, so the requests seen from here on are those
    // that the pushed messages cause.
    demo.api().clearRequests();

    ASSERT_EQ(demo.pushClientMessage(QStringLiteral("7104"), QStringLiteral("Another dialog")), 1);
    ASSERT_TRUE(waitUntil([&] { return !demo.api().requestsFor(QStringLiteral("getOpenedDialogsByManager")).empty(); }));
    // The page has already reacted to the message for 7104. Settling gives the chat of 7103 the
    // time to react as well, before the check that it did not.
    settle();
    EXPECT_TRUE(demo.api().requestsFor(QStringLiteral("getOpennedDialog")).empty());

    ASSERT_EQ(demo.pushClientMessage(QStringLiteral("7103"), QStringLiteral("Are you there?")), 1);
    // The chat was loaded before the push, so the type of its state would prove nothing; the new
    // text as its last message shows that it reloaded.
    ASSERT_TRUE(waitUntil([&] {
        const auto *loaded = std::get_if<MessengerDialogChatLoadedState>(&chat->state());
        return loaded && loaded->dialog.messages.back().text == "Are you there?";
    }));
}

TEST_F(MessengerBlocs, TheHistoryChainRunsBackToTheFirstDialogAndListsInOrder)
{
    auto chat = chatBloc(QStringLiteral("7103"));
    chat->add(MessengerDialogChatLoadEvent{});
    const auto *loaded = waitFor<MessengerDialogChatLoadedState>(*chat);
    ASSERT_TRUE(loaded);
    // previousDialogId is the id from which the next history request steps back. It begins as the
    // open dialog's own id, 7103, becomes 7101 after the first step, and is empty once the service
    // has nothing earlier.
    EXPECT_EQ(loaded->previousDialogId, "7103");
    EXPECT_EQ(loaded->manager.firstName, "Manager");
    EXPECT_EQ(loaded->client.firstName, "Olena Koval");

    chat->add(MessengerDialogChatLoadHistoryEvent{loaded->dialog.clientId, loaded->previousDialogId});
    ASSERT_TRUE(waitUntil([&] {
        const auto *l = std::get_if<MessengerDialogChatLoadedState>(&chat->state());
        return l && l->history.size() == 1 && chat->runningHandlers() == 0;
    }));
    loaded = std::get_if<MessengerDialogChatLoadedState>(&chat->state());
    EXPECT_EQ(loaded->previousDialogId, "7101");
    const auto requests = demo.api().requestsFor(QStringLiteral("getHistoryDialogsByClientId"));
    ASSERT_EQ(requests.size(), 1u);

    // The closed dialog's messages come first in time, the open dialog's last; the list runs newest first.
    const std::vector<ChatMessage> messages = loaded->getChatViewMessages();
    // Three messages of the open dialog 7103 and two of the closed dialog 7101 make the five.
    ASSERT_EQ(messages.size(), 5u); // service messages are not shown
    EXPECT_EQ(messages.front().text, "Thank you, I will wait.");
    EXPECT_EQ(messages.back().text, "Hi, I would like to order the blue chair.");
    EXPECT_EQ(messages.back().user.firstName, "Olena Koval");
    EXPECT_EQ(messages[messages.size() - 2].user.firstName, "Manager");
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_GE(messages[i - 1].createdAt, messages[i].createdAt);

    // The service has nothing before 7101: no more history, and what was fetched stays.
    chat->add(MessengerDialogChatLoadHistoryEvent{loaded->dialog.clientId, loaded->previousDialogId});
    ASSERT_TRUE(waitUntil([&] {
        const auto *l = std::get_if<MessengerDialogChatLoadedState>(&chat->state());
        return l && l->previousDialogId.isEmpty() && chat->runningHandlers() == 0;
    }));
    EXPECT_EQ(std::get<MessengerDialogChatLoadedState>(chat->state()).history.size(), 1u);
}

TEST_F(MessengerBlocs, AFailedSendShowsTheServiceTextAndReloadsWithoutConfirmingTheDraft)
{
    auto chat = chatBloc(QStringLiteral("7103"));
    chat->add(MessengerDialogChatLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerDialogChatLoadedState>(*chat));
    // Created after the first load, so that states[0] is the error of the send below and not a
    // state of that load.
    StateLog<MessengerDialogChatBloc> log(*chat);
    demo.api().queueRpc(QStringLiteral("sendMessage"), FakeReply::error(500, "Text too long"));
    chat->add(MessengerDialogChatSendMessageEvent{QStringLiteral("Hello")});
    ASSERT_TRUE(waitUntil([&] { return log.count<MessengerDialogChatErrorState>() == 1; }));
    const auto *loaded = waitFor<MessengerDialogChatLoadedState>(*chat);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::get<MessengerDialogChatErrorState>(log.states[0]).message, "Text too long");
    EXPECT_EQ(loaded->sent, 0); // the screen keeps what was typed

    // The queued error has been used up, so the same text now goes through. sent moves from 0 to
    // 1, and the wait asks for the reloaded message as well, since either alone would not show
    // that the send was both confirmed and stored.
    chat->add(MessengerDialogChatSendMessageEvent{QStringLiteral("Hello")});
    ASSERT_TRUE(waitUntil([&] {
        const auto *l = std::get_if<MessengerDialogChatLoadedState>(&chat->state());
        return l && l->sent == 1 && l->dialog.messages.back().text == "Hello";
    }));
}

TEST_F(MessengerBlocs, ClosingConfirmedEndsTheChatAndARefusalReloadsIt)
{
    auto chat = chatBloc(QStringLiteral("7104"));
    chat->add(MessengerDialogChatLoadEvent{});
    ASSERT_TRUE(waitFor<MessengerDialogChatLoadedState>(*chat));
    StateLog<MessengerDialogChatBloc> log(*chat);
    // false is a valid reply and not a service error, yet the controller treats it as a refusal:
    // it emits an error and loads the dialog again, so the chat stays open.
    demo.api().queueRpc(QStringLiteral("closeDialog"), FakeReply::result(false));
    chat->add(MessengerDialogChatCloseDialogEvent{});
    ASSERT_TRUE(waitUntil([&] { return log.count<MessengerDialogChatErrorState>() == 1; }));
    ASSERT_TRUE(waitFor<MessengerDialogChatLoadedState>(*chat));

    chat->add(MessengerDialogChatCloseDialogEvent{});
    ASSERT_TRUE(waitFor<MessengerDialogChatCloseState>(*chat));
}

TEST_F(MessengerBlocs, TheSmsChatFindsItsDialogByDigitsAndNeverAChannelDialog)
{
    // Spaces, dashes and the plus sign do not count: "+380 50 111-22-33" comes down to
    // 380501112233, the digits of the client in the SMS dialog 7105.
    auto sms = smsBloc(QStringLiteral("+380 50 111-22-33"));
    sms->add(SMSMessengerDialogChatLoadEvent{sms->number(), std::nullopt});
    const auto *loaded = waitFor<SMSMessengerDialogChatLoadedState>(*sms);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->dialog);
    EXPECT_EQ(loaded->dialog->id, "7105");
    EXPECT_EQ(loaded->previousDialogId, "7105");
    EXPECT_EQ(loaded->senders.size(), 2);
    EXPECT_EQ(smsSendAction(*loaded), SmsSendAction::sendIntoDialog);

    // Olena's number belongs to a Telegram dialog: the SMS chat starts empty.
    auto other = smsBloc(QStringLiteral("+380671234567"));
    other->add(SMSMessengerDialogChatLoadEvent{other->number(), std::nullopt});
    loaded = waitFor<SMSMessengerDialogChatLoadedState>(*other);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->dialog);
    EXPECT_TRUE(loaded->getChatViewMessages().empty());
    EXPECT_EQ(smsSendAction(*loaded), SmsSendAction::chooseSender);

    // The first message starts the dialog, which is then found by the number.
    other->add(SMSMessengerInitiateDialogEvent{loaded->senders[1], QStringLiteral("380671234567"),
                                               QStringLiteral("Hello from the shop")});
    ASSERT_TRUE(waitUntil([&] {
        const auto *l = std::get_if<SMSMessengerDialogChatLoadedState>(&other->state());
        return l && l->dialog && other->runningHandlers() == 0;
    }));
    const auto &started = std::get<SMSMessengerDialogChatLoadedState>(other->state());
    EXPECT_EQ(started.sent, 1);
    EXPECT_EQ(started.dialog->smsNumber, started.senders[1]);
    EXPECT_EQ(started.dialog->messages.back().text, "Hello from the shop");
}

TEST_F(MessengerBlocs, SmsErrorsShowTheProgramsTextsAndNoIntegrationShowsNoNumbers)
{
    // This service error does not lead to the error state: it is taken to mean that the project
    // has no SMS, so the chat reports the feature as off. The next load no longer meets the queued
    // reply and succeeds.
    demo.api().queueRpc(QStringLiteral("getActiveIntegrations"), FakeReply::error(500, "No integration found"));
    auto sms = smsBloc(QStringLiteral("+380501112233"));
    sms->add(SMSMessengerDialogChatLoadEvent{sms->number(), std::nullopt});
    const auto *enabled = waitFor<SMSMessengerIsEnabledState>(*sms);
    ASSERT_TRUE(enabled);
    EXPECT_FALSE(enabled->enabled);

    sms->add(SMSMessengerDialogChatLoadEvent{sms->number(), std::nullopt});
    const auto *loaded = waitFor<SMSMessengerDialogChatLoadedState>(*sms);
    ASSERT_TRUE(loaded);
    demo.api().queueRpc(QStringLiteral("sendMessage"), FakeReply::error(500, "Text too long"));
    sms->add(SMSMessengerDialogChatSendMessageEvent{QStringLiteral("380501112233"), QStringLiteral("x"),
                                                    loaded->dialog->id});
    const auto *error = waitFor<SMSMessengerDialogChatErrorState>(*sms);
    ASSERT_TRUE(error);
    // The service's "Text too long" is replaced by a text of the program, without a support link.
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(error->error, (SmsChatError{QStringLiteral("Maximum SMS message length reached."), false}));

    sms->add(SMSMessengerDialogChatLoadEvent{sms->number(), std::nullopt});
    loaded = waitFor<SMSMessengerDialogChatLoadedState>(*sms);
    ASSERT_TRUE(loaded);
    demo.api().queueRpc(QStringLiteral("initiateNewSmsDialogByManager"), FakeReply::error(500, "Invalid to"));
    sms->add(SMSMessengerInitiateDialogEvent{loaded->senders[0], QStringLiteral("1"), QStringLiteral("x")});
    error = waitFor<SMSMessengerDialogChatErrorState>(*sms);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->error.withSupportLink);
    // The text ends in a space because the support link is to follow it.
    EXPECT_EQ(error->error.text, "Invalid sender or recipient number. Please try again or contact ");
}

TEST(SmsSendActions, TheSenderChoiceDecisionTable)
{
    MessengerDialogChat dialog;
    dialog.smsNumber = QStringLiteral("+1");
    struct Case {
        bool hasDialog;
        QStringList senders;
        SmsSendAction action;
    };
    // Without a dialog, a single sender is used directly, while none or several leave the choice
    // open. With a dialog, its own number "+1" decides: the message goes into it as long as "+1"
    // is among the senders. In the last row "+2" is the only sender and is still not taken by
    // itself, as the client would then be answered from another number.
    const Case cases[] = {
        {false, {"+1"}, SmsSendAction::initiateFromOnlySender},
        {false, {}, SmsSendAction::chooseSender},
        {false, {"+1", "+2", "+3"}, SmsSendAction::chooseSender},
        {true, {"+1", "+2"}, SmsSendAction::sendIntoDialog},
        {true, {"+1"}, SmsSendAction::sendIntoDialog},
        {true, {"+2"}, SmsSendAction::chooseSender}, // the dialog's number left the project
    };
    for (const Case &c : cases) {
        SMSMessengerDialogChatLoadedState state;
        if (c.hasDialog)
            state.dialog = dialog;
        state.senders = c.senders;
        EXPECT_EQ(smsSendAction(state), c.action) << c.hasDialog << " " << c.senders.join(',').toStdString();
    }
}

namespace {

// The screens over the same controllers, shown in a window of their own.
class MessengerScreens : public MessengerBlocs {
protected:
    // Shows the page with links that record instead of navigating: pushPage keeps the name and
    // takes the widget over, and the two builders return empty widgets, so no real chat is created
    // behind a tap.
    std::unique_ptr<MessengerView> page()
    {
        MessengerViewLinks links{.launcher = system.urls,
                                 .webAppUrl = QStringLiteral("https://app.example.com"),
                                 .pushPage =
                                     [this](QWidget *p, const QString &name) {
                                         pushed << name;
                                         pushedPage.reset(p);
                                     },
                                 .buildChat = [](const MessengerDialog &, QPointer<MessengerBloc>) -> QWidget * {
                                     return new QWidget;
                                 },
                                 .buildSmsChat = [](const SMSMessengerDialogChatArgs &) -> QWidget * {
                                     return new QWidget;
                                 }};
        auto view = std::make_unique<MessengerView>(pageBloc(), std::move(links));
        view->resize(400, 600);
        view->show();
        return view;
    }
    std::unique_ptr<MessengerDialogChatView> chatView(const MessengerDialog &dialog)
    {
        ChatScreenLinks links{.popPage = [this] { ++pops; }, .launcher = &system.urls};
        auto view = std::make_unique<MessengerDialogChatView>(
            chatBloc(dialog.id), dialog, nullptr, std::move(links));
        view->resize(400, 600);
        view->show();
        return view;
    }

    QStringList pushed;
    // Owns the widget that the page pushed last. Resetting it destroys the widget, which plays the
    // part of coming back from the chat.
    std::unique_ptr<QWidget> pushedPage;
    int pops = 0;
};

} // namespace

TEST_F(MessengerScreens, ThePageShowsTheQueueAndEachDialogsChannelMarkAndAuthor)
{
    auto view = page();
    ASSERT_TRUE(waitUntil([&] { return view->rows().size() == 3; }));
    EXPECT_EQ(view->countLabel()->text(), "New requests: 2");
    EXPECT_TRUE(view->takeButton()->isEnabled());
    const std::vector<MessengerDialogRow *> rows = view->rows();
    // The SMS dialog: the SMS picture, the formatted number, the client wrote last.
    EXPECT_EQ(MessengerDialogRow::channelPicture(rows[0]->dialog()), "sms");
    EXPECT_EQ(rows[0]->title()->text(), TransformerHelper::prettyDirectionTransformer("+380501112233"));
    EXPECT_TRUE(rows[0]->hasUnansweredDot());
    EXPECT_FALSE(rows[0]->subtitle()->text().contains("You: "));
    // The manager answered Marek last: "You: " and no dot.
    EXPECT_EQ(rows[1]->title()->text(), "Marek Nowak");
    EXPECT_FALSE(rows[1]->hasUnansweredDot());
    EXPECT_TRUE(rows[1]->subtitle()->text().contains("You: "));

    // A tap opens the right chat, once.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 1; }));
    // The comparison with a list of one entry checks two things: the right kind of chat was
    // chosen, and one click pushed it once.
    EXPECT_EQ(pushed, QStringList{"SMSMessengerDialogChatView"});
    // Back from the chat: the page reloads.
    demo.api().clearRequests();
    // The page learns of the return from the destruction of the pushed widget. The requests were
    // cleared just before, so the list request found here is a new one.
    pushedPage.reset();
    ASSERT_TRUE(waitUntil([&] { return !demo.api().requestsFor("getOpenedDialogsByManager").empty(); }));
}

TEST_F(MessengerScreens, WithoutMessengerIdTheSetUpLinksCarryTheProjectId)
{
    signInWithoutVeskId();
    auto view = page();
    // The links appear with the set-up state, so their number is awaited before the loop; over an
    // empty list the loop would pass without checking anything.
    ASSERT_TRUE(waitUntil([&] { return view->findChildren<HyperlinkButton *>().size() == 3; }));
    for (HyperlinkButton *link : view->findChildren<HyperlinkButton *>()) {
        EXPECT_TRUE(link->url().startsWith("https://app.example.com/project/custom_urls/messenger/"));
        EXPECT_TRUE(link->url().endsWith("?project_id=101")) << link->url().toStdString();
    }
}

TEST_F(MessengerScreens, AnUnknownNumberOffersThePhoneRequestAndNoLeavesTheChatOpen)
{
    MessengerDialog marek;
    marek.id = QStringLiteral("7104");
    marek.userName = QStringLiteral("Marek Nowak");
    auto view = chatView(marek);
    ASSERT_TRUE(waitUntil([&] { return view->frame()->body() == ChatScreenFrame::Body::chat; }));
    ASSERT_NE(view->phoneRequestButton(), nullptr);
    EXPECT_TRUE(view->frame()->numberLine()->text().isEmpty());
    QMenu *menu = view->phoneRequestButton()->menu();
    ASSERT_EQ(menu->actions().size(), 4);
    menu->actions()[2]->trigger(); // "Bulgarian" asks in English
    ASSERT_TRUE(waitUntil([&] { return !demo.api().requestsFor("requestPhoneNumber").empty(); }));
    // The empty default turns a missing "text" into a failed comparison instead of an exception.
    EXPECT_EQ(demo.api().requestsFor("requestPhoneNumber")[0].params().value("text", ""),
              "Please, press the button in the chat menu to share your contact info");

    ChatCloseDialog *confirm = view->frame()->confirmClose();
    QTest::mouseClick(confirm->noButton(), Qt::LeftButton);
    // Answering "No" should cause nothing that could be waited for, so the test settles and then
    // checks that no close request was sent, the chat is still loaded and the page was not left.
    settle();
    EXPECT_TRUE(demo.api().requestsFor("closeDialog").empty());
    EXPECT_TRUE(std::holds_alternative<MessengerDialogChatLoadedState>(view->bloc().state()));
    EXPECT_EQ(pops, 0);
}
