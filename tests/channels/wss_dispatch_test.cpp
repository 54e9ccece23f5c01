// Dispatch of received messages to the listeners of both channels (no network).
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

// A listener with every callback, recording "name(args)".
NotificationWSSListener recordingListener(QStringList &calls, const QString &tag = {})
{
    // The callbacks hold `calls` by reference and `tag` by value: the list must outlive any
    // subscription made with this listener, while the tag may be a temporary such as "a:".
    NotificationWSSListener listener;
    listener.onNewDialog = [&calls, tag] { calls << tag + "newDialog()"; };
    listener.onDialogTaken = [&calls, tag] { calls << tag + "dialogTaken()"; };
    listener.onDialogClosed = [&calls, tag] { calls << tag + "dialogClosed()"; };
    // The parts are written in the order the callback receives them, so a handler that swapped
    // caller and callee would show up as "call(c1,+200,+100)" instead of "call(c1,+100,+200)".
    listener.onCall = [&calls, tag](const QString &c, const QString &from, const QString &to) {
        calls << tag + "call(" + c + "," + from + "," + to + ")";
    };
    // Here the called number comes first and the calling one second, the opposite of onCall.
    listener.onOutboundCall = [&calls, tag](const QString &to, const QString &from) {
        calls << tag + "outboundCall(" + to + "," + from + ")";
    };
    listener.onLive = [&calls, tag](const QString &c) { calls << tag + "live(" + c + ")"; };
    // The payload is recorded whole, as compact JSON, so a test can see that the callback gets the
    // complete "text" object and not just the caller's number.
    listener.onCrmData = [&calls, tag](const QString &caller, const Json &text) {
        calls << tag + "crmData(" + caller + "," + QString::fromStdString(text.dump()) + ")";
    };
    listener.onTransferCall = [&calls, tag](const QString &caller, const QString &origin) {
        calls << tag + "transferCall(" + caller + "," + origin + ")";
    };
    return listener;
}

// Wraps a payload the way the channels expect it: `eventFrame("mystery", Json::object())` gives
// `{"eventid":"mystery","text":{}}`. The payload is nested as JSON, not as a quoted string, so a
// test can put a value of the wrong type into "text".
QString eventFrame(const char *eventId, const Json &text)
{
    return QString::fromStdString(Json{{"eventid", eventId}, {"text", text}}.dump());
}

// One row of the dispatch table; `expected` must match, character for character, the line that
// recordingListener writes for this event.
struct DispatchCase {
    const char *eventId;
    Json text;
    QString expected;
};

// The tests hand frames straight to onData and never call connect, so delivery happens within the
// call and no waiting is needed before checking `calls`. `logs` is declared before `channel`, so
// it is there first and goes last, and captures the channel's log lines for its whole life.
class NotificationDispatch : public ::testing::Test {
protected:
    LogCapture logs;
    NotificationWSSDataProvider channel{StageValues{}, QStringLiteral("42"), TimeSource::system()};
    QStringList calls;
};

} // namespace

TEST_F(NotificationDispatch, EachEventReachesItsCallbackWithItsFields)
{
    // The values within a row differ from one another, so a field passed in the wrong place
    // changes the recorded text. Mind the shapes: "live" has its clientId one level deeper, under
    // "data", and "transferCall" takes its second argument from "originClid".
    const std::vector<DispatchCase> cases = {
        {"new_dialog_vesk", Json::object(), "newDialog()"},
        {"dialog_taken_vesk", Json::object(), "dialogTaken()"},
        {"dialog_closed_vesk", Json::object(), "dialogClosed()"},
        {"call", {{"clientId", "c1"}, {"caller", "+100"}, {"to", "+200"}}, "call(c1,+100,+200)"},
        {"outboundCall", {{"to", "+300"}, {"from", "+400"}}, "outboundCall(+300,+400)"},
        {"live", {{"data", {{"clientId", "c9"}}}}, "live(c9)"},
        {"crmData", {{"caller", "+5"}, {"deal", 7}}, R"(crmData(+5,{"caller":"+5","deal":7}))"},
        {"transferCall", {{"caller", "+6"}, {"originClid", "+7"}}, "transferCall(+6,+7)"},
    };
    Subscription empty = channel.addListener({}); // has no callback: skipped, nothing read
    Subscription full = channel.addListener(recordingListener(calls));
    for (const auto &c : cases) {
        calls.clear();
        channel.onData(eventFrame(c.eventId, c.text));
        // The list was emptied just before the frame and is compared as a whole, so this also
        // fails when a second callback runs or the right one runs twice.
        EXPECT_EQ(calls, QStringList{c.expected}) << c.eventId;
    }
    EXPECT_EQ(logs.errors(), 0);
    // Without the callback the payload is not read at all: a malformed one is not an error.
    full.reset();
    // `empty` is still subscribed at this point, so the frames do reach the dispatch to a
    // listener. With no listener left, the payload would be skipped for a different reason, which
    // WithoutListenersOnlyTheEventIdIsRead covers.
    for (const auto &c : cases)
        channel.onData(eventFrame(c.eventId, Json::object()));
    EXPECT_EQ(logs.errors(), 0);
}

TEST_F(NotificationDispatch, MissingOrWrongTypedFieldEndsTheMessageAtThatListener)
{
    // This listener has no callback for the events in the table below, so it passes them over
    // without reading the payload. The first listener to read it, and so to fail, is the second
    // one.
    NotificationWSSListener onlyNewDialog;
    onlyNewDialog.onNewDialog = [this] { calls << "first"; };
    Subscription first = channel.addListener(onlyNewDialog);
    Subscription second = channel.addListener(recordingListener(calls, "second:"));
    Subscription third = channel.addListener(recordingListener(calls, "third:"));

    // In several rows some of the fields are fine: the first "call" has a valid clientId and
    // caller and lacks only "to". Such a row checks that all fields are read before the callback
    // runs, so no listener gets a half-filled call.
    const std::vector<std::pair<const char *, Json>> bad = {
        {"call", {{"clientId", "c1"}, {"caller", "+1"}}},              // "to" missing
        {"call", {{"clientId", "c1"}, {"caller", 5}, {"to", "+2"}}},   // wrong type
        {"live", {{"data", "c1"}}},                                    // "data" not an object
        {"transferCall", {{"caller", "+1"}, {"originClid", nullptr}}}, // null
        {"crmData", {{"deal", 1}}},                                    // "caller" missing
    };
    for (const auto &[eventId, text] : bad) {
        logs.clear();
        channel.onData(eventFrame(eventId, text));
        EXPECT_TRUE(calls.isEmpty()) << eventId << ": " << calls.join(' ').toStdString();
        // One error and not two is the point here: the third listener would fail on the same
        // payload, so a second log line would mean that the message went on after the failure at
        // the second listener.
        EXPECT_EQ(logs.errors(QStringLiteral("NotificationWSSDataProvider:onData")), 1) << eventId;
    }
    // "text" itself missing, or not an object.
    logs.clear();
    channel.onData(QStringLiteral(R"({"eventid":"call"})"));
    channel.onData(QStringLiteral(R"({"eventid":"outboundCall","text":"x"})"));
    EXPECT_EQ(logs.errors(), 2);
    EXPECT_TRUE(calls.isEmpty());
    // The channel still works.
    channel.onData(eventFrame("dialog_closed_vesk", Json::object()));
    // The first listener is missing from the result because it has no onDialogClosed, not because
    // the earlier errors removed it.
    EXPECT_EQ(calls, (QStringList{"second:dialogClosed()", "third:dialogClosed()"}));
}

TEST_F(NotificationDispatch, UnknownEventIdLogsOneErrorAndCallsNobody)
{
    // Two listeners are subscribed so that the single error expected below shows that an unknown
    // id is reported once per message and not once per listener.
    Subscription a = channel.addListener(recordingListener(calls, "a:"));
    Subscription b = channel.addListener(recordingListener(calls, "b:"));
    channel.onData(eventFrame("mystery", Json::object()));
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(logs.errors(), 1);
    // Only the end of the line is compared, since the log puts its own prefix in front. Calling
    // first() is fine because the assertion above has made sure that there is exactly one error
    // line.
    EXPECT_TRUE(logs.lines().filter("[E]").first().endsWith("Unknown event id: mystery"))
        << logs.lines().filter("[E]").first().toStdString();
}

TEST_F(NotificationDispatch, WithoutListenersOnlyTheEventIdIsRead)
{
    // With a listener subscribed, both frames would be errors: the first has an unknown id and the
    // second a "text" that is not an object. Having nobody to deliver to, the channel goes no
    // further than the id.
    channel.onData(eventFrame("mystery", Json::object()));
    channel.onData(QStringLiteral(R"({"eventid":"call","text":5})"));
    EXPECT_EQ(logs.errors(), 0);
    // The debug line carries the event id, so the "call" frame does not count here and the
    // expected number is 1 for two messages.
    EXPECT_EQ(logs.count("[D]", "NotificationWSSDataProvider:onData:mystery, listenersCount 0"), 1);
}

TEST_F(NotificationDispatch, MalformedMessagesAreLoggedNotThrown)
{
    Subscription listener = channel.addListener(recordingListener(calls));
    // Three kinds of bad input are mixed: text that does not parse (empty, plain words, a missing
    // closing brace), valid JSON that is not an object, and objects whose "eventid" is absent, a
    // number or null.
    const QStringList bad = {"",
                             "not json",
                             "[1,2]",
                             "\"text\"",
                             R"({"text":{}})",
                             R"({"eventid":5,"text":{}})",
                             R"({"eventid":null})",
                             "{\"eventid\":\"call\""};
    for (const QString &m : bad)
        channel.onData(m);
    // Each of the eight messages must leave exactly one error. An exception escaping from onData
    // would fail the test before this line is reached.
    EXPECT_EQ(logs.errors(QStringLiteral("NotificationWSSDataProvider:onData")), bad.size());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(NotificationDispatch, NestingBeyondTheLimitIsRefusedBeforeAnyListener)
{
    Subscription listener = channel.addListener(recordingListener(calls));
    // The message object and "text" are two levels; the lists inside make up the rest.
    const auto crmData = [](int lists) {
        // The frame is put together as text, so the test never has to build or serialize a deeply
        // nested Json value itself. With `lists` = 2 the end of it reads `"deal":[[]]}}`, which is
        // four levels deep in all.
        return QString::fromStdString(R"({"eventid":"crmData","text":{"caller":"+5","deal":)"
                                      + std::string(std::size_t(lists), '[') + std::string(std::size_t(lists), ']')
                                      + "}}");
    };
    // Exactly at the limit: with 64 levels allowed, 62 lists plus the two objects around them make
    // 64, and the message is still delivered.
    channel.onData(crmData(maxJsonDepth - 2));
    ASSERT_EQ(calls.size(), 1);
    // Just the beginning is compared, as the rest of the recorded text is the long run of
    // brackets.
    EXPECT_TRUE(calls[0].startsWith("crmData(+5,"));
    EXPECT_EQ(logs.errors(), 0);

    calls.clear();
    // The first value is the smallest that is refused: 63 lists and two objects make 65 levels.
    // The second is far beyond the limit and must end the same way, with a log line and no
    // delivery.
    for (const int lists : {maxJsonDepth - 1, 100000}) {
        channel.onData(crmData(lists));
        EXPECT_TRUE(calls.isEmpty()) << lists;
    }
    EXPECT_EQ(logs.errors(QStringLiteral("deeper than 64")), 2);
}

TEST_F(NotificationDispatch, ListenersAreCalledInOrderAndEachSubscriptionRemovesItsOwn)
{
    // The same listener object is added twice on purpose. What a Subscription stands for is one
    // entry in the channel's list, so equal listeners have to be kept apart by entry and not by
    // content.
    const NotificationWSSListener a = recordingListener(calls, "a:");
    Subscription firstA = channel.addListener(a);
    Subscription b = channel.addListener(recordingListener(calls, "b:"));
    Subscription secondA = channel.addListener(a);
    channel.onData(eventFrame("new_dialog_vesk", Json::object()));
    EXPECT_EQ(calls, (QStringList{"a:newDialog()", "b:newDialog()", "a:newDialog()"}));

    calls.clear();
    firstA.reset(); // that occurrence only
    channel.onData(eventFrame("new_dialog_vesk", Json::object()));
    EXPECT_EQ(calls, (QStringList{"b:newDialog()", "a:newDialog()"}));

    calls.clear();
    // `b` and `secondA` are still held when their entries are removed. They are released at the
    // end of the test, when there is nothing left for them to remove, and that has to be harmless.
    channel.removeAllListeners();
    channel.onData(eventFrame("new_dialog_vesk", Json::object()));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(NotificationDispatch, ListenerListChangesDuringDeliveryLoseNothing)
{
    // Both are declared before the listener because its callback captures them by reference. `b`
    // stays empty until it is assigned below, which must happen before the first message is sent.
    Subscription b;
    Subscription late;
    NotificationWSSListener changing;
    changing.onNewDialog = [&] {
        calls << "a:newDialog()";
        b.reset();                                                     // b is not called any more
        late = channel.addListener(recordingListener(calls, "late:")); // late hears the next message
    };
    Subscription a = channel.addListener(changing);
    b = channel.addListener(recordingListener(calls, "b:"));
    Subscription c = channel.addListener(recordingListener(calls, "c:"));
    channel.onData(eventFrame("new_dialog_vesk", Json::object()));
    // `c` must still be called although the entry right before it was removed in the middle of the
    // delivery; a plain loop by index would skip it. `late` is absent because a listener added
    // during a delivery is not part of that delivery.
    EXPECT_EQ(calls, (QStringList{"a:newDialog()", "c:newDialog()"}));
    EXPECT_EQ(logs.errors(), 0);
}

TEST_F(NotificationDispatch, ListenerWhoseOwnerIsGoneIsNotCalled)
{
    Subscription a = channel.addListener(recordingListener(calls, "a:"));
    {
        Subscription gone = channel.addListener(recordingListener(calls, "gone:")); // its owner ends here
    }
    channel.onData(eventFrame("dialog_taken_vesk", Json::object()));
    EXPECT_EQ(calls, QStringList{"a:dialogTaken()"});
    // The count shows that the entry itself is gone from the list, rather than being kept and
    // passed over on delivery.
    EXPECT_EQ(channel.listenerCount(), 1u);
}

TEST(NotificationChannelAddress, IsHostPortAndAccountId)
{
    StageValues stage;
    // The default port 443 is left out, so the handshake says "Host: ws.quendrova.com".
    EXPECT_EQ(NotificationWSSDataProvider::channelUrl(stage, "123").toString(), "wss://ws.quendrova.com/ws/123");
    // Any port other than the default has to appear in the address, or the client would connect to
    // 443.
    stage.wssNotificationPort = 8443;
    EXPECT_EQ(NotificationWSSDataProvider::channelUrl(stage, "123").toString(), "wss://ws.quendrova.com:8443/ws/123");
    // The messenger port is set to 443 explicitly here and must be left out just the same. A port
    // of -1, which is how QUrl marks an unset port, gives the same address further down.
    stage.wssMessengerPort = 443;
    EXPECT_EQ(MessengerChatWSSDataProvider::channelUrl(stage, "v-9").toString(), "wss://ws.quendrova.com/ws/v-9");
    stage.wssMessengerPort = -1;
    EXPECT_EQ(MessengerChatWSSDataProvider::channelUrl(stage, "v-9").toString(), "wss://ws.quendrova.com/ws/v-9");
    stage.wssMessengerPort = 8443;
    EXPECT_EQ(MessengerChatWSSDataProvider::channelUrl(stage, "v-9").toString(), "wss://ws.quendrova.com:8443/ws/v-9");
    // Only Content-Length is added by hand: QWebSocket sends Host, Upgrade and Connection itself.
    const auto headers = WebSocketsDataProvider::handshakeHeaders();
    // The exact size matters: an entry for Host or Upgrade would be sent in addition to the one
    // from QWebSocket. It is an ASSERT because the next lines read the first entry.
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].first, "Content-Length");
    EXPECT_EQ(headers[0].second, "0");
}

namespace {
Json chatJson()
{
    // A complete, valid chat. Tests for bad input take a fresh copy and spoil one field, so a new
    // required field must be added here too, or they would fail for the wrong reason. Json::array
    // is spelled out for the messages because braces alone leave it to the JSON library to choose
    // between a list and an object.
    return {{"dialog_id", "d1"},
            {"messages",
             Json::array(
                 {{{"id", 1},
                   {"text", "hi"},
                   {"system", false},
                   {"timestamp", {{"date", "2026-01-15 12:00:00.000000"}, {"timezone_type", 3}, {"timezone", "UTC"}}},
                   {"direction", 1}}})},
            {"client", "Ann"}};
}
} // namespace

TEST(MessengerDispatch, MessageFromVeskReachesEveryListenerAsAChat)
{
    LogCapture logs;
    MessengerChatWSSDataProvider channel{StageValues{}, QStringLiteral("v1"), TimeSource::system()};
    std::vector<MessengerWSSDialogChat> seen;
    // One listener is subscribed twice, so a single message must fill `seen` with two equal chats.
    const MessengerChatWSSListener a{[&](const MessengerWSSDialogChat &chat) { seen.push_back(chat); }};
    Subscription first = channel.addListener(a);
    Subscription second = channel.addListener(a);
    channel.onData(eventFrame("message_from_vesk", chatJson()));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, "d1");
    EXPECT_EQ(seen[0].client, "Ann");
    EXPECT_EQ(seen[0].messages.size(), 1u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(logs.errors(), 0);
}

TEST(MessengerDispatch, BadMessagesAreLoggedOnceEach)
{
    LogCapture logs;
    MessengerChatWSSDataProvider channel{StageValues{}, QStringLiteral("v1"), TimeSource::system()};
    int called = 0;
    const MessengerChatWSSListener a{[&](const MessengerWSSDialogChat &) { ++called; }};
    Subscription first = channel.addListener(a);
    Subscription second = channel.addListener(a);

    // Each variant starts from a valid chat and has a single defect, so the error it causes can
    // only come from that field.
    Json noClient = chatJson();
    noClient.erase("client");
    Json badMessages = chatJson();
    badMessages["messages"] = Json::array({1});
    Json numericId = chatJson();
    numericId["dialog_id"] = 5;
    // "new_dialog_vesk" is a valid event on the notification channel but unknown on this one. The
    // other five fail on a missing client, a message that is not an object, a numeric id, a
    // missing "text" and text that is not JSON.
    const QStringList bad = {
        eventFrame("new_dialog_vesk", Json::object()),        eventFrame("message_from_vesk", noClient),
        eventFrame("message_from_vesk", badMessages),         eventFrame("message_from_vesk", numericId),
        QStringLiteral(R"({"eventid":"message_from_vesk"})"), "garbage"};
    for (const QString &m : bad)
        channel.onData(m);
    EXPECT_EQ(called, 0);
    // Six errors for six messages, although two listeners are subscribed: a bad message is given
    // up at the first listener, as on the notification channel.
    EXPECT_EQ(logs.errors(QStringLiteral("MessengerChatWSSDataProvider:onData")), bad.size());
    EXPECT_EQ(logs.count("[E]", "MessengerChatWSSDataProvider:onData:error Unknown event id: new_dialog_vesk"), 1);

    // No listener: an unknown id is not reported.
    channel.removeAllListeners();
    // The errors of the six messages above must be cleared first, or the zero expected below could
    // not be reached.
    logs.clear();
    channel.onData(eventFrame("new_dialog_vesk", Json::object()));
    EXPECT_EQ(logs.errors(), 0);
}
