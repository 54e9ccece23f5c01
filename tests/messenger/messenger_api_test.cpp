// The messenger service client against the fake service: what goes on the wire, how replies and
// failures come back, and the demo data of merrow-fake-service.
#include "support/api_test_support.h"

#include "app/app_repositories.h"
#include "app/app_services.h"

#include "data_providers/api_data_providers/messenger_api_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/messenger_api_repository.h"
#include "support/fake_messenger.h"
#include "support/test_app_config.h"
#include "support/virtual_time.h"

#include <QTemporaryDir>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// The two exception classes that endingOf tells apart. A plain failure carries "Exception: " in
// front of its text and an extended one does not, so the server error "Invalid from" reads
// "Exception: Invalid from" in the first and "Invalid from" in the second.
enum class Family { plain, extended };

// How a call ended: its result's text, or the exception's class and text.
struct Ending {
    std::optional<Family> family; // none: another exception, or success
    QString text;
};

// Turns the end of a call into a value to compare, so the tests need no try blocks of their own.
// It waits first, and a call that does not finish in time gives a text instead of blocking. The
// handlers for the two families stand before std::exception because handlers are tried in order:
// the general one would take either class if it derives from std::exception.
template <class T>
Ending endingOf(const TaskProbe<T> &probe)
{
    if (!probe.wait())
        return {std::nullopt, QStringLiteral("<not finished>")};
    try {
        probe.result();
        return {std::nullopt, QStringLiteral("<succeeded>")};
    } catch (const MessageException &e) {
        return {Family::plain, e.text()};
    } catch (const ExtendedException &e) {
        return {Family::extended, e.text()};
    } catch (const std::exception &e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

class MessengerApi : public FakeServiceTest {
protected:
    MessengerApi()
    {
        // The store is initialised before the user is written, since users works on top of it.
        // Each test starts with a stored user of id 101 and messenger id "vesk-101".
        store.init();
        storeUser(QStringLiteral("vesk-101"));
    }

    void storeUser(std::optional<QString> veskId)
    {
        Account account;
        account.id = 101;
        account.veskId = std::move(veskId);
        users.setUser(User::fromAccount(account, {.username = QStringLiteral("manager@example.com")}));
    }

    // An empty baseUrl stands for the fixture's own fake service, because a default argument
    // cannot name the non-static member fake. The timers decide whose time the client follows:
    // system time by default, or the virtual timers where a test moves time itself.
    std::unique_ptr<MessengerAPIDataProvider> makeProvider(Timers *t = TimeSource::system().timers,
                                                           const QString &baseUrl = {})
    {
        return std::make_unique<MessengerAPIDataProvider>(std::make_unique<ApiClient>(testClientConfig(t)),
                                                          baseUrl.isEmpty() ? fake.baseUrl() : baseUrl);
    }
    // A repository with a client of its own (the client's back-off after failures stays with it).
    std::unique_ptr<MessengerAPIRepository> makeRepository(Timers *t = TimeSource::system().timers,
                                                           const QString &baseUrl = {})
    {
        return std::make_unique<MessengerAPIRepository>(users, makeProvider(t, baseUrl));
    }

    // Members are built in the order written and destroyed in reverse. clock has to precede
    // timers, dir and timers have to precede store, and store has to precede users, because each
    // is handed to a later constructor; another order would pass on objects that do not exist yet.
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTemporaryDir dir;
    PreferencesLocalStorage store{dir.filePath(QStringLiteral("store.json")), timers};
    UserDataProvider users{store};
};

// Every operation of the repository, started on `repository`; its result as text.
struct Operation {
    const char *name;
    // Kept exactly as it goes on the wire, with spellings such as getOpennedDialog and
    // getDialogsWithOutManager. The tests script the fake by this name, so a tidied spelling would
    // no longer match the request that is sent.
    const char *method; // on the server
    Family family;      // how its failures are thrown
    bool needsManager;
    std::function<TaskProbe<QString>(MessengerAPIRepository &)> start;
};

// Starts a task and converts its value to text, so that operations returning a count, a bool or a
// list of dialogs all fit the one type of Operation::start. toText runs on success only; an
// exception passes through the co_await with its class unchanged, which lets endingOf see the
// family.
template <class T, class F>
TaskProbe<QString> started(QCoro::Task<T> task, F toText)
{
    // The task and the converter are parameters of the lambda, not captures. Parameters are moved
    // into the coroutine's frame and live as long as it does, while captures would live in the
    // lambda object, a temporary that is gone at the end of this statement, when the coroutine may
    // still be suspended.
    return startTask([](QCoro::Task<T> t, F f) -> QCoro::Task<QString> {
        co_return f(co_await std::move(t));
    }(std::move(task), std::move(toText)));
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The position of an entry matters: the request test pairs expected[i] with entry i, and the test
// of wrong reply shapes picks entries 0, 1, 2, 4 and 9 by index. Add a new operation at the end,
// with a row in expected, or those indices shift to other calls.
const std::vector<Operation> &operations()
{
    using R = MessengerAPIRepository;
    static const std::vector<Operation> list = {
        {"getOpenedDialogsByManager", "getOpenedDialogsByManager", Family::plain, true,
         [](R &r) {
             return started(r.getOpenedDialogsByManager(), [](const std::vector<MessengerDialog> &dialogs) {
                 QStringList ids;
                 for (const auto &d : dialogs)
                     ids << d.id;
                 return ids.join(',');
             });
         }},
        {"getDialogsWithoutManager", "getDialogsWithOutManager", Family::plain, true,
         [](R &r) { return started(r.getDialogsWithoutManager(), [](int n) { return QString::number(n); }); }},
        {"assignFreeDialogToManager", "assignFreeDialogToManager", Family::plain, true,
         [](R &r) { return started(r.assignFreeDialogToManager(), [](const QString &id) { return id; }); }},
        {"getOpenedDialog", "getOpennedDialog", Family::plain, true,
         [](R &r) {
             return started(r.getOpenedDialog("7103"), [](const MessengerDialogChat &chat) { return chat.id; });
         }},
        {"closeDialog", "closeDialog", Family::plain, true,
         [](R &r) { return started(r.closeDialog("7104"), boolText); }},
        {"getOpenedDialogHistory", "getHistoryDialogsByClientId", Family::plain, true,
         [](R &r) {
             return started(r.getOpenedDialogHistory("client-olena", "7103"),
                            [](const std::optional<MessengerHistoryDialogChat> &chat) {
                                return chat ? chat->id : QStringLiteral("none");
                            });
         }},
        {"sendMessage", "sendMessage", Family::extended, true,
         [](R &r) { return started(r.sendMessage("7103", "It is ready"), boolText); }},
        {"requestPhoneNumber", "requestPhoneNumber", Family::extended, true,
         [](R &r) { return started(r.requestPhoneNumber("7105", "Please share"), boolText); }},
        {"initiateSmsDialog", "initiateNewSmsDialogByManager", Family::extended, true,
         [](R &r) {
             return started(r.initiateSmsDialog(101, "+380441234567", "+380509998877", "Hi"),
                            [](const QString &id) { return id; });
         }},
        {"getNumbersForSms", "getNumbersForSms", Family::extended, true,
         [](R &r) {
             return started(r.getNumbersForSms(101), [](const QStringList &numbers) { return numbers.join(','); });
         }},
        {"checkSMSMessengerIsEnabled", "getActiveIntegrations", Family::extended, false,
         [](R &r) { return started(r.checkSMSMessengerIsEnabled(101), boolText); }},
    };
    return list;
}

} // namespace

// The exact request of every operation: path, JSON-RPC 2.0 envelope with the text id "999",
// params in order with their JSON types; and what the demo service answers.
TEST_F(MessengerApi, EveryOperationSendsItsRequestAndReadsTheDemoReply)
{
    const struct {
        const char *path;
        Json params;
        const char *result;
    } expected[] = {
        {"/vesk/rpc", {{"managerId", "vesk-101"}}, "7105,7104,7103"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}}, "2"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}}, "7106"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}, {"dialogId", "7103"}, {"showHistoryButton", true}}, "7103"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}, {"dialogId", "7104"}}, "true"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}, {"clientId", "client-olena"}, {"dialogId", "7103"}}, "7101"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}, {"dialogId", "7103"}, {"msg", "It is ready"}}, "true"},
        {"/vesk/rpc", {{"managerId", "vesk-101"}, {"dialogId", "7105"}, {"text", "Please share"}}, "true"},
        {"/vesk/rpc",
         {{"projectId", 101},
          {"managerId", "vesk-101"},
          {"from", "+380441234567"},
          {"to", "+380509998877"},
          {"text", "Hi"}},
         "8001"},
        {"/jyx", {{"projectId", 101}, {"managerId", "vesk-101"}}, "+380441234567,+380442345678"},
        {"/vesk/rpc", {{"projectId", 101}}, "true"},
    };
    // An ASSERT, because the loop reads expected[i] for each operation; with a row missing it
    // would read past the end of the array.
    ASSERT_EQ(std::size(expected), operations().size());
    // The demo is scripted once for the whole loop, so its state carries over from one operation
    // to the next. The first two rows expect three open dialogs and a queue of 2 because
    // assignFreeDialogToManager, which takes 7106, runs third.
    scriptMessenger(fake, FakeManager{});
    for (std::size_t i = 0; i < operations().size(); ++i) {
        const Operation &op = operations()[i];
        SCOPED_TRACE(op.name);
        // Requests of earlier rounds are dropped, so the count of 1 below shows that this
        // operation sent a single request, with no retry or extra call.
        fake.clearRequests();
        auto repository = makeRepository();
        EXPECT_EQ(op.start(*repository).get(), expected[i].result);
        ASSERT_EQ(fake.requests().size(), 1u);
        const FakeRequest &request = fake.requests().front();
        EXPECT_EQ(request.verb, "POST");
        EXPECT_EQ(request.path, expected[i].path);
        const Json body{{"id", "999"}, {"jsonrpc", "2.0"}, {"method", op.method}, {"params", expected[i].params}};
        EXPECT_EQ(request.json, body) << request.json.dump();
        EXPECT_EQ(request.header("content-type"), "application/json; charset=UTF-8");
    }
}

TEST_F(MessengerApi, OpenedDialogsComeInTheReverseOfTheServersOrder)
{
    const auto dialog = [](const char *id) {
        return Json{{"id", id},
                    {"external_chat_id", "e"},
                    {"userName", "u"},
                    {"integrationName", "telegram"},
                    {"googleClientId", ""},
                    {"fio", ""},
                    {"phone", ""}};
    };
    fake.onRpc("getOpenedDialogsByManager", FakeReply::result(Json::array({dialog("a"), dialog("b"), dialog("c")})));
    // The unnamed repository lives until the end of the full expression, and get() is part of it,
    // so the repository outlasts the call it runs. Keeping the probe for a later statement would
    // need a named repository.
    const auto dialogs = startTask(makeRepository()->getOpenedDialogsByManager()).get();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].id, "c");
    EXPECT_EQ(dialogs[1].id, "b");
    EXPECT_EQ(dialogs[2].id, "a");

    fake.onRpc("getOpenedDialogsByManager", FakeReply::result(Json::array()));
    EXPECT_TRUE(startTask(makeRepository()->getOpenedDialogsByManager()).get().empty());
}

TEST_F(MessengerApi, SmsIsEnabledOnlyByAnEnabledSmsProvider)
{
    // enabled is a Json value instead of a bool so that a case can send the number 1, which has to
    // be refused rather than read as true.
    const auto integration = [](const char *name, Json enabled) {
        return Json{{"integrationName", name}, {"isEnabled", std::move(enabled)}, {"id", 5}};
    };
    // Provider names are compared exactly: "didww" counts and "Didww" does not, though it is
    // enabled. One enabled SMS provider is enough, so didww gives "true" beside a disabled telnyx.
    // Malformed lists fail the call instead of giving "false", and a missing name has another text
    // than a value of the wrong type.
    const struct {
        const char *name;
        Json list;
        const char *outcome;
    } cases[] = {
        {"none", Json::array(), "false"},
        {"other providers only", Json::array({integration("telegram", true), integration("whatsapp", true)}), "false"},
        {"sms provider disabled", Json::array({integration("telnyx", false)}), "false"},
        {"sms provider capitalised", Json::array({integration("Didww", true)}), "false"},
        {"didww among others",
         Json::array({integration("telegram", true), integration("didww", true), integration("telnyx", false)}),
         "true"},
        {"peoplefone", Json::array({integration("peoplefone", true)}), "true"},
        {"isEnabled not a bool", Json::array({integration("didww", 1)}), "Unable to process the data"},
        {"element without a name", Json::array({Json{{"isEnabled", true}}}), "Unexpected error occurred"},
        {"element not an object", Json::array({"didww"}), "Unable to process the data"},
        {"result not a list", Json{{"didww", true}}, "Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("getActiveIntegrations", FakeReply::result(c.list));
        auto repository = makeRepository();
        auto probe = started(repository->checkSMSMessengerIsEnabled(101), boolText);
        ASSERT_TRUE(probe.wait());
        if (probe.error()) {
            const Ending ending = endingOf(probe);
            EXPECT_EQ(ending.family, Family::extended);
            EXPECT_EQ(ending.text, c.outcome);
        } else {
            EXPECT_EQ(probe.result(), c.outcome);
        }
    }
}

TEST_F(MessengerApi, OnlyClosedDialogNotFoundMeansNoHistory)
{
    // The error code is the same in all the error rows, so the text alone decides. It has to match
    // exactly: a small c or a final full stop makes it an ordinary error again. A null result is
    // an error too and does not stand for "no history".
    const struct {
        const char *name;
        FakeReply reply;
        const char *outcome;
    } cases[] = {
        {"no earlier dialog", FakeReply::error(-32000, "Closed dialog not found"), "none"},
        {"other case", FakeReply::error(-32000, "closed dialog not found"), "Exception: closed dialog not found"},
        {"longer text", FakeReply::error(-32000, "Closed dialog not found."), "Exception: Closed dialog not found."},
        {"other error", FakeReply::error(-32000, "Manager not found"), "Exception: Manager not found"},
        {"earlier dialog", FakeReply::result({{"id", "7101"}, {"external_chat_id", "x"}, {"messages", Json::array()}}),
         "7101"},
        {"null result", FakeReply::result(nullptr), "Exception: Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("getHistoryDialogsByClientId", c.reply);
        auto repository = makeRepository();
        auto probe = started(repository->getOpenedDialogHistory("client-1", "7103"),
                             [](const std::optional<MessengerHistoryDialogChat> &chat) {
                                 return chat ? chat->id : QStringLiteral("none");
                             });
        ASSERT_TRUE(probe.wait());
        EXPECT_EQ(probe.error() ? endingOf(probe).text : probe.result(), c.outcome);
    }
}

// A server error reaches the caller as the server wrote it: bare from the sending and SMS calls
// (the SMS error table matches these), after "Exception: " from the dialog calls.
TEST_F(MessengerApi, ServerErrorsKeepTheServersTextInTheirOperationsFamily)
{
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        fake.onRpc(op.method, FakeReply::error(-32000, "Invalid from"));
        const Ending ending = endingOf(op.start(*makeRepository()));
        EXPECT_EQ(ending.family, op.family);
        EXPECT_EQ(ending.text, op.family == Family::plain ? "Exception: Invalid from" : "Invalid from");
    }
}

TEST_F(MessengerApi, FailuresAreClassified)
{
    // message holds the bare text, as the extended call gives it; the plain call's text is derived
    // from it. For status 500 the two are "Internal Server Error" and "Exception: Internal Server
    // Error".
    const struct {
        const char *name;
        // Two unreadable bodies end in different texts: unfinished JSON sent as application/json
        // is a format error, while the HTML page, sent without naming that type, counts as data
        // that cannot be processed.
        FakeReply reply;
        const char *message;
    } cases[] = {
        {"status 500", FakeReply::httpStatus(500), "Internal Server Error"},
        {"status 401", FakeReply::httpStatus(401), "Unauthorized request error occurred"},
        {"broken JSON", FakeReply::raw("{\"id\":\"999\",\"result\":[", "application/json"), "Format error occurred"},
        {"an HTML page", FakeReply::raw("<html>busy</html>"), "Unable to process the data"},
        {"neither result nor error", FakeReply::json(Json{{"id", "999"}, {"jsonrpc", "2.0"}}),
         "Unexpected error occurred"},
        {"error without a text message", FakeReply::json(Json{{"id", "999"}, {"error", {{"code", 1}, {"message", 2}}}}),
         "Unable to process the data"},
        {"cut off mid-body", FakeReply::cutMidBody(), nullptr}, // any classified text, never a crash
    };
    // One call of each family is enough: the family decides only the exception's class.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("closeDialog", c.reply);
        fake.onRpc("sendMessage", c.reply);
        // Each call gets a repository of its own. With a shared one, the client's back-off after
        // the first failure could still be in force for the second call and change how it ends.
        const Ending plain = endingOf(started(makeRepository()->closeDialog("7103"), boolText));
        const Ending extended = endingOf(started(makeRepository()->sendMessage("7103", "x"), boolText));
        EXPECT_EQ(plain.family, Family::plain);
        EXPECT_EQ(extended.family, Family::extended);
        // This holds for the cut-off reply as well, whose exact text is left open: both calls
        // still have to arrive at the same message.
        EXPECT_EQ(plain.text, QStringLiteral("Exception: ") + extended.text);
        if (c.message) {
            EXPECT_EQ(extended.text, c.message);
        }
    }
}

TEST_F(MessengerApi, WrongReplyShapesFailTheWholeCall)
{
    // Each row breaks the type its operation expects: "2" and 2.0 are not integers, 5000000000 is
    // beyond the 2147483647 of a 32-bit int, 7106 and 380441234567 are numbers where text belongs,
    // and the last dialog has nothing but an id. No value may be converted or cut down to fit.
    const struct {
        const char *method;
        Json result;
        std::function<TaskProbe<QString>(MessengerAPIRepository &)> start;
    } cases[] = {
        {"getDialogsWithOutManager", "2", operations()[1].start},
        {"getDialogsWithOutManager", 2.0, operations()[1].start},
        {"getDialogsWithOutManager", 5000000000LL, operations()[1].start},
        {"assignFreeDialogToManager", {{"dialogId", 7106}}, operations()[2].start},
        {"closeDialog", "true", operations()[4].start},
        {"getNumbersForSms", Json::array({{{"n_alias", 380441234567LL}}}), operations()[9].start},
        {"getOpenedDialogsByManager", Json::array({{{"id", "1"}}}), operations()[0].start},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.result.dump());
        fake.onRpc(c.method, FakeReply::result(c.result));
        const Ending ending = endingOf(c.start(*makeRepository()));
        // No family here would mean success or an exception outside both classes. The ASSERT then
        // ends the whole test, so later rows are not tried.
        ASSERT_TRUE(ending.family);
        EXPECT_TRUE(ending.text.endsWith("Unable to process the data")
                    || ending.text.endsWith("Unexpected error occurred"))
            << ending.text.toStdString();
    }
}

TEST_F(MessengerApi, LostConnectionAndSilentServer)
{
    // Nobody listens on the port of a service that is gone.
    QString goneUrl;
    {
        // The service lives for this block alone. It supplies the address of a port that was
        // really in use, and the address is copied out before the service is destroyed.
        FakeService gone;
        goneUrl = gone.baseUrl();
    }
    auto plain = endingOf(started(makeRepository(TimeSource::system().timers, goneUrl)->closeDialog("1"), boolText));
    auto extended =
        endingOf(started(makeRepository(TimeSource::system().timers, goneUrl)->sendMessage("1", "x"), boolText));
    EXPECT_EQ(plain.text, "Exception: No internet connection");
    EXPECT_EQ(extended.text, "No internet connection");

    fake.onRpc("getOpenedDialogsByManager", FakeReply::neverAnswer());
    // Named, unlike the repositories above, because the call stays pending across several
    // statements. Its client runs on the virtual timers, so twenty seconds pass without real
    // waiting.
    auto repository = makeRepository(&timers);
    auto probe = startTask(repository->getOpenedDialogsByManager());
    // The request has to reach the server before time is moved; advancing earlier could shift the
    // clock before the receive timeout has begun to count.
    ASSERT_TRUE(fake.waitForRequests(1));
    // Both sides of the limit are checked: after 19999 ms the call is still open, and one more
    // millisecond makes 20000 ms and ends it.
    timers.advance(19999ms);
    EXPECT_FALSE(probe.isDone());
    timers.advance(1ms);
    EXPECT_EQ(endingOf(probe).text, "Exception: Connection receive timeout");
}

TEST_F(MessengerApi, MissingMessengerIdFailsBeforeAnythingIsSent)
{
    scriptMessenger(fake, FakeManager{});
    // Three forms of a missing id: no stored user, a user without an id, and a user whose id is a
    // null string. They run in turn on the same fixture, each replacing what the one before left.
    const std::function<void()> setups[] = {
        [this] { users.clear(); },
        [this] { storeUser(std::nullopt); },
        [this] { storeUser(QString()); },
    };
    for (const auto &setup : setups) {
        setup();
        for (const Operation &op : operations()) {
            SCOPED_TRACE(op.name);
            fake.clearRequests();
            LogCapture logs;
            auto repository = makeRepository();
            // This operation sends no manager id, so it has to succeed even with no user stored.
            // Its reply is the reason the demo is scripted in this test.
            if (!op.needsManager) {
                EXPECT_EQ(op.start(*repository).get(), "true");
                continue;
            }
            const Ending ending = endingOf(op.start(*repository));
            // The error belongs to neither family, so its text reaches the next check through the
            // std::exception handler of endingOf.
            EXPECT_FALSE(ending.family);
            EXPECT_TRUE(ending.text.contains("no messenger id")) << ending.text.toStdString();
            EXPECT_TRUE(fake.requests().empty());
            EXPECT_EQ(logs.matching("MessengerAPIRepository:_getVeskId").size(), 2); // the debug line and the error
        }
    }
}

// The demo data behaves like the service: taking, answering, closing, history and SMS.
TEST_F(MessengerApi, DemoServiceKeepsItsDialogsConsistent)
{
    // One repository and one demo state serve the whole test, so the steps build on one another:
    // the empty queue and the 4 open dialogs further down depend on this order.
    scriptMessenger(fake, FakeManager{});
    auto repo = makeRepository();

    EXPECT_EQ(startTask(repo->getDialogsWithoutManager()).get(), 2);
    auto dialogs = startTask(repo->getOpenedDialogsByManager()).get();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_TRUE(dialogs[0].isSmsMessengerDialog());
    EXPECT_EQ(dialogs[0].direction, MessengerDialogChatMessageDirection::fromClient);
    EXPECT_EQ(dialogs[1].direction, MessengerDialogChatMessageDirection::fromManager);
    EXPECT_EQ(dialogs[2].lastMessage, "Thank you, I will wait.");

    // Olena's open dialog: its system line is gone, and her closed dialog before it is history.
    const MessengerDialogChat olena = startTask(repo->getOpenedDialog("7103")).get();
    EXPECT_EQ(olena.messages.size(), 3u);
    EXPECT_TRUE(olena.showHistoryButton);
    EXPECT_EQ(olena.smsNumber, "");
    // The history call takes a dialog's id and returns the closed dialog before it: 7103 leads to
    // 7101. Passing 7101 itself goes one step further back, where there is nothing, and gives an
    // empty optional rather than an error.
    const auto history = startTask(repo->getOpenedDialogHistory(olena.clientId, olena.id)).get();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->id, "7101");
    EXPECT_EQ(history->messages.size(), 2u);
    EXPECT_FALSE(startTask(repo->getOpenedDialogHistory(olena.clientId, history->id)).get());

    // The SMS dialog runs on one of the project's numbers.
    const MessengerDialogChat sms = startTask(repo->getOpenedDialog("7105")).get();
    const QStringList numbers = startTask(repo->getNumbersForSms(101)).get();
    EXPECT_TRUE(numbers.contains(sms.smsNumber));
    EXPECT_FALSE(sms.showHistoryButton);

    // Take the next dialog from the queue; its message without text reads as such.
    EXPECT_EQ(startTask(repo->assignFreeDialogToManager()).get(), "7106");
    EXPECT_EQ(startTask(repo->assignFreeDialogToManager()).get(), "7107");
    EXPECT_EQ(startTask(repo->getOpenedDialog("7107")).get().messages.at(0).text, "This is not text message");
    EXPECT_EQ(startTask(repo->getDialogsWithoutManager()).get(), 0);
    EXPECT_EQ(endingOf(startTask(repo->assignFreeDialogToManager())).text, "Exception: No free dialogs");

    // Answer and close.
    EXPECT_TRUE(startTask(repo->sendMessage("7106", "Yes, tell me the new address")).get());
    const MessengerDialogChat ivan = startTask(repo->getOpenedDialog("7106")).get();
    EXPECT_TRUE(ivan.messages.back().isFromManager());
    EXPECT_EQ(ivan.messages.back().text, "Yes, tell me the new address");
    EXPECT_TRUE(startTask(repo->closeDialog("7106")).get());
    EXPECT_EQ(endingOf(startTask(repo->getOpenedDialog("7106"))).text, "Exception: Dialog not found");
    // Three at the start, plus 7106 and 7107 taken, minus 7106 closed, makes 4.
    EXPECT_EQ(startTask(repo->getOpenedDialogsByManager()).get().size(), 4u);

    // SMS: the integration is on for project 101 only; a wrong sender is refused.
    EXPECT_TRUE(startTask(repo->checkSMSMessengerIsEnabled(101)).get());
    EXPECT_FALSE(startTask(repo->checkSMSMessengerIsEnabled(102)).get());
    EXPECT_EQ(endingOf(startTask(repo->initiateSmsDialog(101, "+1000", "+380509998877", "Hi"))).text, "Invalid from");
    // The second number is used, so the check of smsNumber below shows that the chosen sender is
    // kept and not simply the first one.
    const QString id = startTask(repo->initiateSmsDialog(101, numbers.at(1), "+380509998877", "Hi")).get();
    const MessengerDialogChat started = startTask(repo->getOpenedDialog(id)).get();
    EXPECT_EQ(started.smsNumber, numbers.at(1));
    EXPECT_EQ(started.phone, "+380509998877");
    EXPECT_EQ(startTask(repo->getOpenedDialogsByManager()).get().front().id, id);

    // Another manager id is refused.
    storeUser(QStringLiteral("vesk-999"));
    // The repository was made while "vesk-101" was stored and is not rebuilt. It reads the stored
    // user when a call is made, so the new id takes effect at once.
    EXPECT_EQ(endingOf(startTask(repo->getDialogsWithoutManager())).text, "Exception: Manager not found");
}

// The registered repository is made on first use, as the stored user, over its own client.
TEST_F(MessengerApi, RegisteredRepositoryCallsAsTheStoredUser)
{
    scriptMessenger(fake, FakeManager{});
    TestAppConfig config(fake.baseUrl(), TimeSource::system());
    AppServices services;
    config.provideTo(services);
    // The repository is registered over store, not over the fixture's users object. It finds
    // "vesk-101" because the user written by the fixture's constructor is read back from that
    // store.
    registerRepositories(services, store);
    // Registering creates nothing yet; the first get() makes the repository and the second one
    // returns the same object.
    EXPECT_FALSE(services.isCreated<MessengerAPIRepository>());
    auto &repository = services.get<MessengerAPIRepository>();
    EXPECT_EQ(&repository, &services.get<MessengerAPIRepository>());
    EXPECT_EQ(startTask(repository.getDialogsWithoutManager()).get(), 2);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].json["params"]["managerId"], "vesk-101");
    EXPECT_EQ(fake.requests()[0].header("user-agent"), "JsSIP " + config.version.fullName());
}
