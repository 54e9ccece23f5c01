// The messenger channel's chat payload is read as chat messages before any listener sees it: a
// payload the records refuse reaches nobody.
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

// Feeds raw JSON events to the messenger channel and checks what two listeners receive. The
// helpers nest: messages go into a chat, the chat goes under the text key of an event, and the
// dumped string is handed to onData(). Ids and directions are passed as Json so that tests can mix
// numbers and strings. Both listeners append to the same list, so an accepted payload adds two
// entries and a refused one adds none.
Json message(Json id, const char *text, bool system, Json direction)
{
    return {{"id", std::move(id)},
            {"text", text},
            {"system", system},
            {"timestamp", {{"date", "2026-01-15 09:30:00.000000"}, {"timezone_type", 3}, {"timezone", "UTC"}}},
            {"direction", std::move(direction)}};
}

// Takes any Json as the text, so a test can also send something that is not a chat, such as a bare
// string.
QString event(const Json &text)
{
    return QString::fromStdString(Json{{"eventid", "message_from_vesk"}, {"text", text}}.dump());
}

Json chat(Json messages)
{
    return {{"dialog_id", "7103"}, {"messages", std::move(messages)}, {"client", "Olena Koval"}};
}

class MessengerChatPayload : public ::testing::Test {
protected:
    MessengerChatPayload()
    {
        // Both handlers store a copy in the same vector, and the subscriptions are kept as members
        // so that they last for the whole test.
        for (auto *listener : {&first, &second})
            *listener = channel.addListener({[this](const MessengerWSSDialogChat &c) { seen.push_back(c); }});
    }

    LogCapture logs;
    MessengerChatWSSDataProvider channel{StageValues{}, QStringLiteral("vesk-101"), TimeSource::system()};
    Subscription first;
    Subscription second;
    std::vector<MessengerWSSDialogChat> seen;
};

} // namespace

TEST_F(MessengerChatPayload, ListenersGetParsedMessagesWithoutSystemLines)
{
    // Four messages go in and three come out, since the system line is dropped. Number ids arrive
    // as strings (90011 becomes "90011"), and direction 0 marks the manager while 1 or "1" marks
    // the client.
    channel.onData(
        event(chat(Json::array({message(90010, "Dialog assigned", true, 1), message(90011, "Hello!", false, 1),
                                message("m-2", "Let me check.", false, 0), message(90013, "Thank you", false, "1")}))));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    const MessengerWSSDialogChat &c = seen[0];
    EXPECT_EQ(c.id, "7103");
    EXPECT_EQ(c.client, "Olena Koval");
    ASSERT_EQ(c.messages.size(), 3u);
    EXPECT_EQ(c.messages[0].id, "90011");
    EXPECT_EQ(c.messages[1].id, "m-2");
    EXPECT_TRUE(c.messages[1].isFromManager());
    EXPECT_EQ(c.messages[2].text, "Thank you");
    EXPECT_EQ(c.messages[0].timestamp.date, "2026-01-15 09:30:00.000000");
    EXPECT_TRUE(c.isLastMessageFromClient());
    EXPECT_EQ(logs.errors(), 0);

    // The manager's own answer pushed back: the last message is not the client's.
    seen.clear();
    // The last direction is the string "0", which has to count as the manager just as the number
    // does.
    channel.onData(event(chat(Json::array({message(1, "Hello!", false, 1), message(2, "On my way", false, "0")}))));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].isLastMessageFromClient());
}

// Whatever part of the payload is refused, no listener receives anything (not the first one either),
// one error is logged naming the field, and the channel goes on with the next message.
TEST_F(MessengerChatPayload, RefusedPayloadsAreLoggedAndDropped)
{
    // Damages only the second message; the valid one before it shows that one bad message refuses
    // the whole chat.
    const auto withMessage = [](const std::function<void(Json &)> &edit) {
        Json m = message(1, "Hello!", false, 1);
        edit(m);
        return chat(Json::array({message(0, "earlier", false, 1), m}));
    };
    // The field is the innermost key at fault: a timestamp without its date is reported as "date",
    // not "timestamp". A list entry that is no object has no key of its own, so the list's name is
    // expected.
    const struct {
        const char *name;
        Json payload;
        const char *field;
    } cases[] = {
        {"message without system", withMessage([](Json &m) { m.erase("system"); }), "system"},
        {"message with a null timestamp", withMessage([](Json &m) { m["timestamp"] = nullptr; }), "timestamp"},
        {"timestamp without a date", withMessage([](Json &m) { m["timestamp"].erase("date"); }), "date"},
        {"text of another type", withMessage([](Json &m) { m["text"] = Json::array(); }), "text"},
        {"message not an object", chat(Json::array({message(0, "ok", false, 1), "Hello!"})), "messages"},
        {"messages missing", Json{{"dialog_id", "7103"}, {"client", "Olena"}}, "messages"},
        {"client null", Json{{"dialog_id", "7103"}, {"messages", Json::array()}, {"client", nullptr}}, "client"},
        {"text not an object", Json("7103"), "text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        channel.onData(event(c.payload));
        EXPECT_TRUE(seen.empty());
        // One error in total, one with the tag and one with the field mean that a single line
        // carries both. The quotes make the field match as a whole name.
        EXPECT_EQ(logs.errors(), 1);
        EXPECT_EQ(logs.errors(QStringLiteral("MessengerChatWSSDataProvider:onData")), 1);
        EXPECT_EQ(logs.errors(QStringLiteral("\"") + c.field + QStringLiteral("\"")), 1)
            << logs.lines().join('\n').toStdString();
    }
    // Nothing was added during the loop, so the two entries are this chat, once for each listener.
    channel.onData(event(chat(Json::array({message(5, "Still there?", false, 1)}))));
    EXPECT_EQ(seen.size(), 2u);
}
