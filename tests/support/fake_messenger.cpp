/*
 * Keeps a small messenger in memory and answers its JSON-RPC methods from it. scriptMessenger()
 * moves the data into one shared state, held by the handlers it registers and by the returned
 * FakeMessengerClients, so what a client writes is seen by the manager's next call. Dialogs move
 * between three vectors: from the queue to the open ones on assignment, and from there to the
 * closed ones, where the history search looks. Replies are built from the current state at the
 * time of the call.
 */
#include "support/fake_messenger.h"

#include <algorithm>
#include <memory>

namespace merrow::test {

namespace {

constexpr int errorCode = -32000;
const QString rpcPath = QStringLiteral("/vesk/rpc");

// A missing key and a value of another type both give an empty string, so a malformed id is
// handled like an id that matches no dialog.
QString textParam(const FakeJson &params, const char *key)
{
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only JSON integers count: 101 is accepted, a quoted "101" gives nullopt. Callers compare the
// optional directly with the project id, and nullopt is unequal to every number, so a missing id
// counts as a foreign project.
std::optional<long long> integerParam(const FakeJson &params, const char *key)
{
    auto it = params.find(key);
    if (it == params.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<long long>();
}

// The service writes times as a date-time without zone plus its zone fields.
FakeJson timestampJson(const QDateTime &at)
{
    // "zzz" gives the milliseconds and the three zeros are literal, which makes six decimals: 250
    // ms is written as ".250000". The conversion to UTC has to come first, because the text itself
    // carries no zone.
    return {{"date", at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")).toStdString()},
            {"timezone_type", 3},
            {"timezone", "UTC"}};
}

// A message without text is sent as null, which differs from an empty string. Direction is 0 for
// the manager and 1 otherwise, so system messages also carry 1 and are told apart by "system".
FakeJson messageJson(const FakeChatMessage &message)
{
    return {{"id", message.id},
            {"text", message.text ? FakeJson(message.text->toStdString()) : FakeJson(nullptr)},
            {"system", message.system},
            {"timestamp", timestampJson(message.at)},
            {"direction", message.fromManager ? 0 : 1}};
}

FakeJson messagesJson(const FakeChatDialog &dialog)
{
    // Starting from array() makes a dialog without messages give [] and not null.
    FakeJson list = FakeJson::array();
    for (const FakeChatMessage &message : dialog.messages)
        list.push_back(messageJson(message));
    return list;
}

// A dialog of the manager's list: its last message written by a person.
FakeJson dialogJson(const FakeChatDialog &dialog)
{
    const FakeChatMessage *last = nullptr;
    for (const FakeChatMessage &message : dialog.messages)
        if (!message.system)
            last = &message;
    return {{"id", dialog.id.toStdString()},
            {"external_chat_id", dialog.externalChatId.toStdString()},
            {"userName", dialog.userName.toStdString()},
            {"integrationName", dialog.integrationName.toStdString()},
            {"googleClientId", dialog.googleClientId.toStdString()},
            {"fio", dialog.fio.toStdString()},
            {"phone", dialog.phone.toStdString()},
            {"lastMessage", last && last->text ? FakeJson(last->text->toStdString()) : FakeJson(nullptr)},
            {"direction", last && last->fromManager ? "0" : "1"}};
}

} // namespace

struct FakeMessengerState {
    FakeMessengerData data;
    // New ids start above the demo's own, which end at 7107 for dialogs and 90050 for messages.
    // Data with higher ids would need higher starting values to keep ids unique.
    long long nextDialogId = 8001;
    long long nextMessageId = 95001;

    // Returns an iterator because closeDialog has to erase the dialog it finds. opened() wraps it
    // for callers that only read or change the dialog.
    std::vector<FakeChatDialog>::iterator findOpened(const QString &id)
    {
        return std::find_if(data.opened.begin(), data.opened.end(), [&](const auto &d) { return d.id == id; });
    }
    // The pointer leads into the vector, so it must not be kept across a change to the list of
    // open dialogs.
    FakeChatDialog *opened(const QString &id)
    {
        auto it = findOpened(id);
        return it == data.opened.end() ? nullptr : &*it;
    }
    FakeChatDialog *queued(const QString &id)
    {
        auto it = std::find_if(data.queue.begin(), data.queue.end(), [&](const auto &d) { return d.id == id; });
        return it == data.queue.end() ? nullptr : &*it;
    }

    // The client's closed dialog with the highest id below `dialogId`.
    const FakeChatDialog *earlierClosed(const QString &clientId, const QString &dialogId) const
    {
        // Ids are compared as numbers, since as text "999" would sort after "1000". For
        // client-olena and dialog 7103 the search finds 7101; asked again with 7101 it finds
        // nothing, which ends a walk back through the history.
        const FakeChatDialog *found = nullptr;
        for (const FakeChatDialog &dialog : data.closed) {
            if (dialog.clientId == clientId && dialog.id.toLongLong() < dialogId.toLongLong()
                && (!found || dialog.id.toLongLong() > found->id.toLongLong()))
                found = &dialog;
        }
        return found;
    }

    FakeJson chatJson(const FakeChatDialog &dialog) const
    {
        FakeJson chat{{"dialog_id", dialog.id.toStdString()},    {"messages", messagesJson(dialog)},
                      {"client", dialog.userName.toStdString()}, {"clientId", dialog.clientId.toStdString()},
                      {"fio", dialog.fio.toStdString()},         {"phone", dialog.phone.toStdString()}};
        // The key is left out for dialogs of other channels, not sent as an empty string.
        if (!dialog.smsNumber.isEmpty())
            chat["smsNumber"] = dialog.smsNumber.toStdString();
        // Uses the same search as getHistoryDialogsByClientId, so the button shows exactly when
        // that method would find a dialog for this client and id.
        chat["showHistoryButton"] = earlierClosed(dialog.clientId, dialog.id) != nullptr;
        return chat;
    }

    // Writes either a system message or a manager's message, because fromManager is the opposite
    // of system. A client's message has both flags false and is built in clientWrites() instead.
    void append(FakeChatDialog &dialog, const QString &text, bool system)
    {
        dialog.messages.push_back({nextMessageId++, text, system, !system, QDateTime::currentDateTimeUtc()});
    }
};

namespace {
using State = FakeMessengerState;
using Method = std::function<FakeReply(State &state, const FakeJson &params)>;
} // namespace

QString FakeMessengerClients::veskId() const
{
    return m_state->data.veskId;
}

std::optional<FakeJson> FakeMessengerClients::clientWrites(const QString &dialogId, const QString &text)
{
    // Open dialogs are searched first, then the queue, because a client can go on writing while
    // waiting for a manager. A closed dialog is in neither and gives none.
    FakeChatDialog *dialog = m_state->opened(dialogId);
    if (!dialog)
        dialog = m_state->queued(dialogId);
    if (!dialog)
        return std::nullopt;
    dialog->messages.push_back({m_state->nextMessageId++, text, false, false, QDateTime::currentDateTimeUtc()});
    // The update carries the dialog's whole message list, not just the new message.
    return FakeJson{{"dialog_id", dialog->id.toStdString()},
                    {"messages", messagesJson(*dialog)},
                    {"client", dialog->userName.toStdString()}};
}

FakeMessengerData FakeMessengerData::demo(const FakeManager &manager, const QDateTime &now)
{
    FakeMessengerData data;
    // Without a project that has a messenger id, veskId stays empty and the manager's methods
    // refuse each call.
    for (const FakeProject &project : manager.projects) {
        if (!project.veskId.isEmpty()) {
            data.projectId = project.id;
            data.veskId = project.veskId;
            break;
        }
    }
    const QDateTime t = now.toUTC();
    // A larger number is further back: ago(26 * 60) is 26 hours before now and ago(26 * 60 - 5)
    // five minutes after that. Messages are listed oldest first, which dialogJson() relies on to
    // find the last one.
    const auto ago = [&t](int minutes) { return t.addSecs(-60LL * minutes); };
    // The texts are read as UTF-8 because one of them has Polish letters.
    const auto fromClient = [](long long id, const char *text, QDateTime at) {
        return FakeChatMessage{id, QString::fromUtf8(text), false, false, std::move(at)};
    };
    const auto fromManager = [](long long id, const char *text, QDateTime at) {
        return FakeChatMessage{id, QString::fromUtf8(text), false, true, std::move(at)};
    };
    const auto service = [](long long id, const char *text, QDateTime at) {
        return FakeChatMessage{id, QString::fromUtf8(text), true, false, std::move(at)};
    };

    // Same client id as the open dialog 7103 and a lower id, which is what makes earlierClosed()
    // find it. Changing either value would take the history away from 7103.
    data.closed = {
        {"7101",
         "tg-55501",
         "Olena Koval",
         "telegram",
         "GA1.2.1111.2222",
         "Olena Koval",
         "+380671234567",
         "client-olena",
         {},
         {fromClient(90001, "Hi, I would like to order the blue chair.", ago(26 * 60)),
          fromManager(90002, "Done: order #1042 is placed.", ago(26 * 60 - 5)),
          service(90003, "Dialog closed by Test Manager", ago(26 * 60 - 4))}},
    };
    // The values follow the member order of FakeChatDialog; the one just before the messages is
    // smsNumber, filled in for 7105 alone. The dialogs differ on purpose in their data: 7104 has
    // no phone, and 7105 has neither an analytics id nor a fio.
    data.opened = {
        {"7103",
         "tg-55501",
         "Olena Koval",
         "telegram",
         "GA1.2.1111.2222",
         "Olena Koval",
         "+380671234567",
         "client-olena",
         {},
         {service(90010, "Dialog assigned to Test Manager", ago(121)),
          fromClient(90011, "Hello! Is order #1042 ready?", ago(120)),
          fromManager(90012, "Good afternoon, Olena. Let me check.", ago(110)),
          fromClient(90013, "Thank you, I will wait.", ago(105))}},
        {"7104",
         "wa-380931112233",
         "Marek Nowak",
         "whatsapp",
         "GA1.2.3333.4444",
         "Marek Nowak",
         "",
         "client-marek",
         {},
         {fromClient(90020, "Dzień dobry, do której jesteście otwarci?", ago(60)),
          fromManager(90021, "We are open until 18:00.", ago(55))}},
        {"7105",
         "+380501112233",
         "+380501112233",
         "didww",
         "",
         "",
         "+380501112233",
         "client-sms-1",
         "+380441234567",
         {fromManager(90030, "Your delivery is scheduled for tomorrow.", ago(30)),
          fromClient(90031, "OK, thanks", ago(20))}},
    };
    // The front is assigned first, so 7106 comes before 7107. The only message of 7107 has no
    // text, which puts the null case of "text" and "lastMessage" into the demo.
    data.queue = {
        {"7106",
         "tg-55777",
         "Ivan Petrenko",
         "telegram",
         "GA1.2.5555.6666",
         "Ivan Petrenko",
         "+380631234567",
         "client-ivan",
         {},
         {fromClient(90040, "Can I change my delivery address?", ago(8))}},
        {"7107",
         "vb-77001",
         "Anna Schmidt",
         "viber",
         "GA1.2.7777.8888",
         "Anna Schmidt",
         "",
         "client-anna",
         {},
         {FakeChatMessage{90050, std::nullopt, false, false, ago(3)}}},
    };
    // The first number is the smsNumber of dialog 7105, so that dialog belongs to a number the
    // project really lists.
    data.smsNumbers = {QStringLiteral("+380441234567"), QStringLiteral("+380442345678")};
    data.integrations = FakeJson::array({{{"integrationName", "telegram"}, {"isEnabled", true}},
                                         {{"integrationName", "whatsapp"}, {"isEnabled", true}},
                                         {{"integrationName", "telnyx"}, {"isEnabled", false}},
                                         {{"integrationName", "didww"}, {"isEnabled", true}}});
    return data;
}

FakeMessengerClients scriptMessenger(FakeService &service, FakeMessengerData data)
{
    // Shared ownership is needed because the handlers run long after this function has returned.
    auto state = std::make_shared<State>();
    state->data = std::move(data);

    // A method of the manager: refused unless "managerId" is the manager's messenger id.
    const auto managerMethod = [&service, state](const QString &name, Method method, const QString &path = rpcPath) {
        service.onRpc(
            name,
            [state, method](const FakeRequest &request) {
                const FakeJson params = request.params();
                // The check for an empty veskId is needed: a request without "managerId" reads as
                // an empty string and would otherwise match a manager who has no messenger id.
                if (state->data.veskId.isEmpty() || textParam(params, "managerId") != state->data.veskId)
                    return FakeReply::error(errorCode, QStringLiteral("Manager not found"));
                return method(*state, params);
            },
            path);
    };
    const auto dialogNotFound = [] { return FakeReply::error(errorCode, QStringLiteral("Dialog not found")); };

    managerMethod(QStringLiteral("getOpenedDialogsByManager"), [](State &s, const FakeJson &) {
        FakeJson list = FakeJson::array();
        for (const FakeChatDialog &dialog : s.data.opened)
            list.push_back(dialogJson(dialog));
        return FakeReply::result(std::move(list));
    });
    // Gives just the number of waiting dialogs, 2 for the untouched demo.
    managerMethod(QStringLiteral("getDialogsWithOutManager"), [](State &s, const FakeJson &) {
        return FakeReply::result(static_cast<long long>(s.data.queue.size()));
    });
    managerMethod(QStringLiteral("assignFreeDialogToManager"), [](State &s, const FakeJson &) {
        if (s.data.queue.empty())
            return FakeReply::error(errorCode, QStringLiteral("No free dialogs"));
        // The dialog is moved out before its slot is erased, and its id is copied before the
        // dialog moves on to the open ones, because a moved-from string can no longer be relied
        // on. With the demo data the calls give 7106, then 7107, then "No free dialogs".
        FakeChatDialog dialog = std::move(s.data.queue.front());
        s.data.queue.erase(s.data.queue.begin());
        s.append(dialog, QStringLiteral("Dialog assigned to Test Manager"), true);
        const std::string id = dialog.id.toStdString();
        s.data.opened.push_back(std::move(dialog));
        return FakeReply::result({{"dialogId", id}});
    });
    managerMethod(QStringLiteral("getOpennedDialog"), [dialogNotFound](State &s, const FakeJson &params) {
        // Looks among the open dialogs only, so a waiting dialog is not found until it has been
        // assigned.
        const FakeChatDialog *dialog = s.opened(textParam(params, "dialogId"));
        return dialog ? FakeReply::result(s.chatJson(*dialog)) : dialogNotFound();
    });
    managerMethod(QStringLiteral("closeDialog"), [dialogNotFound](State &s, const FakeJson &params) {
        auto dialog = s.findOpened(textParam(params, "dialogId"));
        if (dialog == s.data.opened.end())
            return dialogNotFound();
        // The closing message is added while the dialog is still in place, so it moves along into
        // the history. Adding to the closed vector leaves the open one alone, which keeps the
        // iterator valid for the erase.
        s.append(*dialog, QStringLiteral("Dialog closed by Test Manager"), true);
        s.data.closed.push_back(std::move(*dialog));
        s.data.opened.erase(dialog);
        return FakeReply::result(true);
    });
    managerMethod(QStringLiteral("getHistoryDialogsByClientId"), [](State &s, const FakeJson &params) {
        // The search is strictly below the given id, so passing back the returned id steps to the
        // next older dialog until the error ends the walk.
        const FakeChatDialog *dialog = s.earlierClosed(textParam(params, "clientId"), textParam(params, "dialogId"));
        if (!dialog)
            return FakeReply::error(errorCode, QStringLiteral("Closed dialog not found"));
        return FakeReply::result({{"id", dialog->id.toStdString()},
                                  {"external_chat_id", dialog->externalChatId.toStdString()},
                                  {"messages", messagesJson(*dialog)}});
    });
    // The two methods differ only in the key that holds the text. Both add a manager's message to
    // an open dialog.
    for (const char *name : {"sendMessage", "requestPhoneNumber"}) {
        const char *textKey = QLatin1String(name) == QLatin1String("sendMessage") ? "msg" : "text";
        managerMethod(QString::fromLatin1(name), [dialogNotFound, textKey](State &s, const FakeJson &params) {
            FakeChatDialog *dialog = s.opened(textParam(params, "dialogId"));
            if (!dialog)
                return dialogNotFound();
            s.append(*dialog, textParam(params, textKey), false);
            return FakeReply::result(true);
        });
    }
    managerMethod(QStringLiteral("initiateNewSmsDialogByManager"), [](State &s, const FakeJson &params) {
        // A missing or foreign project id gets the same error as an unknown manager.
        if (integerParam(params, "projectId") != s.data.projectId)
            return FakeReply::error(errorCode, QStringLiteral("Manager not found"));
        const QString from = textParam(params, "from");
        const QString to = textParam(params, "to");
        // The sender has to be one of the project's own numbers; the recipient only has to be
        // present and different from it.
        if (!s.data.smsNumbers.contains(from))
            return FakeReply::error(errorCode, QStringLiteral("Invalid from"));
        if (to.isEmpty() || to == from)
            return FakeReply::error(errorCode, QStringLiteral("Invalid to"));
        // The first new dialog gets id 8001 and client id "client-sms-8001". As the client id is
        // new each time, such a dialog starts without history even when the same number was
        // written to before. The recipient's number also serves as chat id, user name and phone.
        const QString id = QString::number(s.nextDialogId++);
        FakeChatDialog dialog{id,   to, to, QStringLiteral("didww"), {}, {}, to, QStringLiteral("client-sms-") + id,
                              from, {}};
        s.append(dialog, textParam(params, "text"), false);
        s.data.opened.push_back(std::move(dialog));
        return FakeReply::result({{"dialogId", id.toStdString()}});
    });
    managerMethod(
        QStringLiteral("getNumbersForSms"),
        [](State &s, const FakeJson &params) {
            FakeJson list = FakeJson::array();
            // A foreign project gets an empty list, not an error. The ids are positions counted
            // from 1 on each call, so they change if the numbers are reordered.
            if (integerParam(params, "projectId") == s.data.projectId) {
                long long id = 1;
                for (const QString &number : s.data.smsNumbers)
                    list.push_back({{"id", id++}, {"n_alias", number.toStdString()}});
            }
            return FakeReply::result(std::move(list));
        },
        QStringLiteral("/jyx"));
    // Needs no manager: the project's integrations.
    service.onRpc(
        QStringLiteral("getActiveIntegrations"),
        [state](const FakeRequest &request) {
            const bool ours = integerParam(request.params(), "projectId") == state->data.projectId;
            return FakeReply::result(ours ? state->data.integrations : FakeJson::array());
        },
        rpcPath);
    return FakeMessengerClients(state);
}

FakeMessengerClients scriptMessenger(FakeService &service, const FakeManager &manager)
{
    // The time is read once here, so message ages are fixed when the service is scripted and grow
    // while it runs.
    return scriptMessenger(service, FakeMessengerData::demo(manager, QDateTime::currentDateTimeUtc()));
}

} // namespace merrow::test
