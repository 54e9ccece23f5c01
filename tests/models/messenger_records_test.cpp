// Reading the messenger records from the service's JSON.
#include "models/messenger/messenger_dialog.h"
#include "models/messenger/messenger_dialog_chat.h"
#include "models/messenger/messenger_wss_dialog_chat.h"
#include "models/messenger/request_phone_number_options.h"
#include "support/read_case.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

using Kind = JsonReadError::Kind;
using Direction = MessengerDialogChatMessageDirection;

// The letter x 100000 times over. Comparing the record with the whole string shows a long value
// arriving uncut, for a message text as well as for a dialog's userName.
const QString hugeText(100000, QLatin1Char('x'));
// UTF-8 bytes with Cyrillic, Polish letters and an emoji that needs four bytes in UTF-8 and two
// QChar units in a QString. Expected values have to go through QString::fromUtf8, and this source
// has to stay saved as UTF-8.
const char *const nonAscii = "Олена Коваль 👋 Zażółć";

// The timestamp is a nested object, not a string, and timezone_type is an integer. The cases below
// break each of these points in turn.
Json timestampJson()
{
    return {{"date", "2026-01-15 09:30:00.000000"}, {"timezone_type", 3}, {"timezone", "Europe/Kyiv"}};
}

// Builds a complete message. The id and direction parameters are Json, so a caller can pass a
// number, text or null straight in, whereas text and system have fixed C++ types and a case that
// wants a wrong type there must overwrite the key afterwards. By default the result is an
// ordinary, non-system message from the client.
Json messageJson(Json id = 7, const char *text = "Hello", bool system = false, Json direction = 1)
{
    return {{"id", std::move(id)},
            {"text", text},
            {"system", system},
            {"timestamp", timestampJson()},
            {"direction", std::move(direction)}};
}

// ---- MessengerDialogChatMessage (and its timestamp) -------------------------------------------

using MessageCase = ReadCase<MessengerDialogChatMessage>;

// One run per MessageCase, which holds a name, an edit to the JSON, the error kind expected, if
// there is one, and a check on the record that was read.
class MessageRead : public ::testing::TestWithParam<MessageCase> {};

// Every case gets a newly built messageJson(), so an edit made by one case cannot reach the next.
TEST_P(MessageRead, Reads)
{
    expectReadOutcome(messageJson(), GetParam());
}

// Builds the check for a case that should be read. The lambda keeps only the pointer, so the
// argument must live as long as the registered cases do, which string literals and nonAscii
// manage.
const auto keepsText = [](const char *expected) {
    return [expected](const MessengerDialogChatMessage &m) { EXPECT_EQ(m.text, QString::fromUtf8(expected)); };
};
// Compares with text because the record keeps the id as text whatever its JSON type was: the
// number 42 is expected as "42".
const auto hasId = [](const char *expected) {
    return [expected](const MessengerDialogChatMessage &m) { EXPECT_EQ(m.id, QString::fromUtf8(expected)); };
};

// Each row breaks or changes one thing in a complete message. An empty third member means that the
// read must succeed and the last member then inspects the record; a Kind there means that the read
// must fail in that way. An absent required key counts as missing, while a null one is present and
// so counts as wrongType. Two fields are lenient: text falls back to a fixed sentence when absent,
// null or empty, and id accepts any JSON value listed here.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageRead,
    ::testing::Values(
        MessageCase{"Complete",
                    [](Json &) {},
                    {},
                    [](const MessengerDialogChatMessage &m) {
                        // The JSON holds the number 7; the record holds the text "7".
                        EXPECT_EQ(m.id, "7");
                        EXPECT_EQ(m.text, "Hello");
                        EXPECT_FALSE(m.system);
                        // The parentheses around the braced value are needed: without them the
                        // preprocessor would split the macro's arguments at the commas inside the
                        // braces.
                        EXPECT_EQ(
                            m.timestamp,
                            (MessengerDialogChatMessageTimestamp{"2026-01-15 09:30:00.000000", 3, "Europe/Kyiv"}));
                        // The default direction is the number 1, which reads as the client, so
                        // isFromManager() has to say the opposite.
                        EXPECT_EQ(m.direction, Direction::fromClient);
                        EXPECT_FALSE(m.isFromManager());
                    }},
        MessageCase{"EmptyObject", [](Json &j) { j = Json::object(); }, Kind::missing, {}},
        MessageCase{"NotAnObject", [](Json &j) { j = Json::array(); }, Kind::wrongType, {}},
        MessageCase{"SystemMissing", [](Json &j) { j.erase("system"); }, Kind::missing, {}},
        MessageCase{"SystemNull", [](Json &j) { j["system"] = nullptr; }, Kind::wrongType, {}},
        MessageCase{"SystemAsText", [](Json &j) { j["system"] = "false"; }, Kind::wrongType, {}},
        MessageCase{"SystemAsNumber", [](Json &j) { j["system"] = 0; }, Kind::wrongType, {}},
        MessageCase{"TimestampMissing", [](Json &j) { j.erase("timestamp"); }, Kind::missing, {}},
        MessageCase{"TimestampNull", [](Json &j) { j["timestamp"] = nullptr; }, Kind::wrongType, {}},
        MessageCase{"TimestampAsText", [](Json &j) { j["timestamp"] = "2026-01-15 09:30:00"; }, Kind::wrongType, {}},
        MessageCase{"TimestampDateMissing", [](Json &j) { j["timestamp"].erase("date"); }, Kind::missing, {}},
        MessageCase{"TimestampZoneNull", [](Json &j) { j["timestamp"]["timezone"] = nullptr; }, Kind::wrongType, {}},
        MessageCase{"TimestampZoneTypeText",
                    [](Json &j) { j["timestamp"]["timezone_type"] = "3"; },
                    Kind::wrongType,
                    {}},
        MessageCase{"TimestampZoneTypeDecimal",
                    [](Json &j) { j["timestamp"]["timezone_type"] = 3.0; },
                    Kind::wrongType,
                    {}},
        MessageCase{"TextMissing", [](Json &j) { j.erase("text"); }, {}, keepsText("This is not text message")},
        MessageCase{"TextNull", [](Json &j) { j["text"] = nullptr; }, {}, keepsText("This is not text message")},
        MessageCase{"TextEmpty", [](Json &j) { j["text"] = ""; }, {}, keepsText("This is not text message")},
        MessageCase{"TextBlankIsKept", [](Json &j) { j["text"] = " "; }, {}, keepsText(" ")},
        MessageCase{"TextAsNumber", [](Json &j) { j["text"] = 5; }, Kind::wrongType, {}},
        MessageCase{"TextNonAscii", [](Json &j) { j["text"] = nonAscii; }, {}, keepsText(nonAscii)},
        MessageCase{"TextVeryLong",
                    [](Json &j) { j["text"] = hugeText.toStdString(); },
                    {},
                    [](const MessengerDialogChatMessage &m) { EXPECT_EQ(m.text, hugeText); }},
        MessageCase{"IdNumber", [](Json &j) { j["id"] = 42; }, {}, hasId("42")},
        MessageCase{"IdText", [](Json &j) { j["id"] = "m-42"; }, {}, hasId("m-42")},
        MessageCase{"IdDecimal", [](Json &j) { j["id"] = 4.5; }, {}, hasId("4.5")},
        MessageCase{"IdBoolean", [](Json &j) { j["id"] = true; }, {}, hasId("true")},
        MessageCase{
            "IdObject",
            [](Json &j) {
                // A list holding one key and value pair becomes the object {"oid":1}. Its expected
                // id is the compact JSON text, with no blanks after the colon.
                j["id"] = {{"oid", 1}};
            },
            {},
            hasId(R"({"oid":1})")},
        MessageCase{"IdNull", [](Json &j) { j["id"] = nullptr; }, {}, hasId("null")},
        MessageCase{"IdMissing", [](Json &j) { j.erase("id"); }, {}, hasId("null")},
        MessageCase{"IdHugeNumber",
                    [](Json &j) { j["id"] = 18446744073709551615ULL; },
                    {},
                    hasId("18446744073709551615")},
        MessageCase{
            "UnknownKeysAreIgnored",
            [](Json &j) {
                // A key the record does not know must neither fail the read nor disturb the known
                // fields, so the check is that the text is still "Hello".
                j["attachments"] = Json::array({1, 2});
            },
            {},
            keepsText("Hello")}),
    readCaseName<MessengerDialogChatMessage>);

// Direction never fails a read in these cases. Exactly two values mean the manager, the integer 0
// and the text "0"; near misses such as 0.0, "00", " 0" and false count as the client, as do null
// and a missing key. Messages and dialogs must agree on this, so each value is put through both
// readers.
TEST(MessengerDirection, ZeroAsNumberOrTextIsTheManagerAnythingElseTheClient)
{
    const struct {
        const char *name;
        std::optional<Json> value; // none: the key is missing
        Direction expected;
    } cases[] = {
        {"number 0", Json(0), Direction::fromManager},          {"text 0", Json("0"), Direction::fromManager},
        {"number 1", Json(1), Direction::fromClient},           {"text 1", Json("1"), Direction::fromClient},
        {"null", Json(nullptr), Direction::fromClient},         {"missing", std::nullopt, Direction::fromClient},
        {"decimal 0.0", Json(0.0), Direction::fromClient},      {"text 00", Json("00"), Direction::fromClient},
        {"text with blank", Json(" 0"), Direction::fromClient}, {"false", Json(false), Direction::fromClient},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json message = messageJson();
        // The default message already has a direction, so it is removed first; otherwise the
        // "missing" case would silently test the default 1.
        message.erase("direction");
        if (c.value)
            message["direction"] = *c.value;
        EXPECT_EQ(MessengerDialogChatMessage::fromJson(message).direction, c.expected);
        // Written out without a direction instead of taken from dialogJson(), which has one. It
        // also leaves out lastMessage, which a dialog may lack.
        Json dialog = {{"id", "1"},
                       {"external_chat_id", "e"},
                       {"userName", "u"},
                       {"integrationName", "telegram"},
                       {"googleClientId", "g"},
                       {"fio", "f"},
                       {"phone", ""}};
        if (c.value)
            dialog["direction"] = *c.value;
        EXPECT_EQ(MessengerDialog::fromJson(dialog).direction, c.expected);
    }
}

// ---- MessengerDialog ------------------------------------------------------------------------

Json dialogJson()
{
    // Here id and direction are text, "7103" and "1", while messageJson() uses numbers for both by
    // default. A dialog's id must be text, but its direction may come in either form.
    return {{"id", "7103"},
            {"external_chat_id", "tg-55501"},
            {"userName", "Olena Koval"},
            {"integrationName", "telegram"},
            {"googleClientId", "GA1.2.1111.2222"},
            {"fio", "Olena Koval"},
            {"phone", "+380671234567"},
            {"lastMessage", "Thank you"},
            {"direction", "1"}};
}

// The keys a dialog cannot be read without. The other two in dialogJson(), lastMessage and
// direction, are absent from this list because both have a fallback.
const char *const dialogTexts[] = {"id",   "external_chat_id", "userName", "integrationName", "googleClientId", "fio",
                                   "phone"};

// Compares the whole record at once, so the braced values must follow the order in which
// MessengerDialog declares its fields. The provider is telegram, hence not an SMS dialog.
TEST(MessengerDialogRead, CompleteDialog)
{
    const MessengerDialog dialog = MessengerDialog::fromJson(dialogJson());
    EXPECT_EQ(dialog,
              (MessengerDialog{"7103", "tg-55501", "Olena Koval", "telegram", "GA1.2.1111.2222", "Olena Koval",
                               "+380671234567", "Thank you", Direction::fromClient}));
    EXPECT_FALSE(dialog.isSmsMessengerDialog());
}

// Puts four faults into each key of dialogTexts and expects the error to name both the kind of
// fault and the key. The number 7103 is refused even for id: unlike a message's id, it is not
// turned into text.
TEST(MessengerDialogRead, EveryRequiredTextMustBeText)
{
    // Neither an object without keys nor a bare text in place of the object can be read; for these
    // two only the exception type is checked.
    EXPECT_THROW(MessengerDialog::fromJson(Json::object()), JsonReadError);
    EXPECT_THROW(MessengerDialog::fromJson(Json("7103")), JsonReadError);
    for (const char *key : dialogTexts) {
        SCOPED_TRACE(key);
        // The value to put under the key, with nullopt standing for removing the key, paired with
        // the error kind this must cause.
        const std::pair<std::optional<Json>, Kind> bad[] = {{std::nullopt, Kind::missing},
                                                            {Json(nullptr), Kind::wrongType},
                                                            {Json(7103), Kind::wrongType},
                                                            {Json::array(), Kind::wrongType}};
        for (const auto &[value, kind] : bad) {
            // A new copy for each fault, so that exactly one key is wrong and e.key() can only be
            // the one under test.
            Json json = dialogJson();
            if (value)
                json[key] = *value;
            else
                json.erase(key);
            // EXPECT_THROW would check the type alone; catching the error by hand gives access to
            // its kind and key. The line after the call is reached only when nothing was thrown,
            // and reports the JSON that was wrongly accepted.
            try {
                MessengerDialog::fromJson(json);
                ADD_FAILURE() << "read " << json.dump();
            } catch (const JsonReadError &e) {
                EXPECT_EQ(e.kind(), kind);
                EXPECT_EQ(e.key(), key);
            }
        }
    }
}

// The fallback is the same sentence a message uses for its absent text. It covers a missing key,
// null and "", but not a value of another type.
TEST(MessengerDialogRead, LastMessageFallsBackWhenMissingNullOrEmpty)
{
    const std::optional<Json> values[] = {std::nullopt, Json(nullptr), Json("")};
    for (const auto &value : values) {
        Json json = dialogJson();
        // Removing the key first makes the nullopt round a real "missing" case, since dialogJson()
        // contains a lastMessage.
        json.erase("lastMessage");
        if (value)
            json["lastMessage"] = *value;
        EXPECT_EQ(MessengerDialog::fromJson(json).lastMessage, "This is not text message") << json.dump();
    }
    // A number is no reason for the fallback: it is an error, as it is for a message's text.
    Json number = dialogJson();
    number["lastMessage"] = 1;
    EXPECT_THROW(MessengerDialog::fromJson(number), JsonReadError);
}

// Required means present and of type text, not filled in: an empty phone is read and stays empty,
// with no replacement sentence as for lastMessage. Long and non-ASCII values must come through
// unchanged, and the extra key unread must be ignored.
TEST(MessengerDialogRead, EmptyPhoneLongAndNonAsciiNamesAndUnknownKeys)
{
    Json json = dialogJson();
    json["phone"] = "";
    json["fio"] = nonAscii;
    json["userName"] = hugeText.toStdString();
    json["unread"] = 3;
    const MessengerDialog dialog = MessengerDialog::fromJson(json);
    EXPECT_EQ(dialog.phone, "");
    EXPECT_EQ(dialog.fio, QString::fromUtf8(nonAscii));
    EXPECT_EQ(dialog.userName, hugeText);
}

// The comparison is exact: a capital letter or a trailing blank is enough to make the answer
// false, as "Telnyx" and "telnyx " show. An empty or unfamiliar integrationName is still read
// without an error and just is not SMS.
TEST(MessengerDialogRead, OnlyTheThreeProvidersSpelledExactlyAreSms)
{
    const std::pair<const char *, bool> cases[] = {{"telnyx", true},    {"peoplefone", true}, {"didww", true},
                                                   {"Telnyx", false},   {"DIDWW", false},     {"sms", false},
                                                   {"telegram", false}, {"", false},          {"telnyx ", false}};
    for (const auto &[name, sms] : cases) {
        Json json = dialogJson();
        json["integrationName"] = name;
        EXPECT_EQ(MessengerDialog::fromJson(json).isSmsMessengerDialog(), sms) << name;
    }
}

// ---- MessengerDialogChat, MessengerHistoryDialogChat, MessengerWSSDialogChat ----------------

Json messagesWithOneSystem()
{
    // The system message sits in the middle, so a result of "first", "second" proves both that it
    // was dropped and that the order of the others survived.
    return Json::array(
        {messageJson(1, "first", false, 1), messageJson(2, "assigned", true, 1), messageJson(3, "second", false, 0)});
}

// A complete open chat. Its identifier comes under dialog_id although the record calls it id, and
// phone is empty to show that an empty text is accepted there.
Json chatJson()
{
    return {{"dialog_id", "7103"},          {"messages", messagesWithOneSystem()},
            {"client", "Olena Koval"},      {"clientId", "client-1"},
            {"fio", "Olena Koval"},         {"phone", ""},
            {"smsNumber", "+380441234567"}, {"showHistoryButton", true}};
}

// Reduces messages to their texts in order, so a single list comparison checks count, order and
// which messages were kept.
QStringList textsOf(const std::vector<MessengerDialogChatMessage> &messages)
{
    QStringList texts;
    for (const auto &m : messages)
        texts << m.text;
    return texts;
}

// Three messages go in and two come out, because the one marked system is dropped while the chat
// is read.
TEST(MessengerDialogChatRead, CompleteChatWithoutItsSystemMessages)
{
    const MessengerDialogChat chat = MessengerDialogChat::fromJson(chatJson());
    EXPECT_EQ(chat.id, "7103");
    EXPECT_EQ(textsOf(chat.messages), QStringList({"first", "second"}));
    EXPECT_EQ(chat.client, "Olena Koval");
    EXPECT_EQ(chat.clientId, "client-1");
    EXPECT_EQ(chat.phone, "");
    EXPECT_EQ(chat.smsNumber, "+380441234567");
    EXPECT_TRUE(chat.showHistoryButton);
}

using ChatCase = ReadCase<MessengerDialogChat>;
// The same scheme as MessageRead, with a complete chat as the starting point.
class DialogChatRead : public ::testing::TestWithParam<ChatCase> {};

// Builds the chat anew for each case, since the edits change it in place.
TEST_P(DialogChatRead, Reads)
{
    expectReadOutcome(chatJson(), GetParam());
}

// Check for smsNumber, the one key in these cases that may be missing or null; both give an empty
// text, while a number is still an error.
const auto smsNumberIs = [](const char *expected) {
    return [expected](const MessengerDialogChat &c) { EXPECT_EQ(c.smsNumber, expected); };
};

// Errors inside a message come out of the chat's reader with their own kind: removing system from
// the third message makes the whole chat fail as missing instead of skipping that message. An
// empty list is valid, and a list of system messages alone ends up just as empty.
INSTANTIATE_TEST_SUITE_P(
    Chats, DialogChatRead,
    ::testing::Values(
        ChatCase{"EmptyObject", [](Json &j) { j = Json::object(); }, Kind::missing, {}},
        ChatCase{"DialogIdNumber", [](Json &j) { j["dialog_id"] = 7103; }, Kind::wrongType, {}},
        ChatCase{"ClientIdMissing", [](Json &j) { j.erase("clientId"); }, Kind::missing, {}},
        ChatCase{"PhoneNull", [](Json &j) { j["phone"] = nullptr; }, Kind::wrongType, {}},
        ChatCase{"ShowHistoryButtonMissing", [](Json &j) { j.erase("showHistoryButton"); }, Kind::missing, {}},
        ChatCase{"ShowHistoryButtonText", [](Json &j) { j["showHistoryButton"] = "true"; }, Kind::wrongType, {}},
        ChatCase{"MessagesMissing", [](Json &j) { j.erase("messages"); }, Kind::missing, {}},
        ChatCase{"MessagesNull", [](Json &j) { j["messages"] = nullptr; }, Kind::wrongType, {}},
        ChatCase{"MessagesObject", [](Json &j) { j["messages"] = Json::object(); }, Kind::wrongType, {}},
        ChatCase{"MessageNotAnObject", [](Json &j) { j["messages"].push_back("hi"); }, Kind::wrongType, {}},
        ChatCase{"OneBadMessageRejectsTheChat", [](Json &j) { j["messages"][2].erase("system"); }, Kind::missing, {}},
        ChatCase{"SmsNumberMissing", [](Json &j) { j.erase("smsNumber"); }, {}, smsNumberIs("")},
        ChatCase{"SmsNumberNull", [](Json &j) { j["smsNumber"] = nullptr; }, {}, smsNumberIs("")},
        ChatCase{"SmsNumberNumber", [](Json &j) { j["smsNumber"] = 380441234567LL; }, Kind::wrongType, {}},
        ChatCase{"NoMessages",
                 [](Json &j) { j["messages"] = Json::array(); },
                 {},
                 [](const MessengerDialogChat &c) { EXPECT_TRUE(c.messages.empty()); }},
        ChatCase{"OnlySystemMessages",
                 [](Json &j) { j["messages"] = Json::array({messageJson(1, "x", true)}); },
                 {},
                 [](const MessengerDialogChat &c) { EXPECT_TRUE(c.messages.empty()); }},
        ChatCase{"NonAsciiClientAndUnknownKeys",
                 [](Json &j) {
                     // Two harmless changes in one case: a client name outside ASCII, which must
                     // be kept, and an unknown key holding an object, which must be ignored.
                     j["client"] = nonAscii;
                     j["channel"] = {{"x", 1}};
                 },
                 {},
                 [](const MessengerDialogChat &c) { EXPECT_EQ(c.client, QString::fromUtf8(nonAscii)); }}),
    readCaseName<MessengerDialogChat>);

// Equality of chats leaves smsNumber out but takes phone into account. Code that compares chats to
// detect a change will therefore not notice a new SMS number.
TEST(MessengerDialogChatRead, ChatsThatDifferOnlyInTheirSmsNumberAreEqual)
{
    Json other = chatJson();
    other["smsNumber"] = "+380442345678";
    EXPECT_EQ(MessengerDialogChat::fromJson(chatJson()), MessengerDialogChat::fromJson(other));
    // The SMS numbers still differ here, but the comparison above has shown that this does not
    // count, so the inequality must come from phone.
    other["phone"] = "+380501112233";
    EXPECT_NE(MessengerDialogChat::fromJson(chatJson()), MessengerDialogChat::fromJson(other));
}

// A history chat carries its identifier under id, not dialog_id, and adds external_chat_id. The
// system message is dropped as in the open chat.
TEST(MessengerHistoryDialogChatRead, ReadsAndFiltersLikeTheOpenChat)
{
    const Json json = {{"id", "7101"}, {"external_chat_id", "tg-55501"}, {"messages", messagesWithOneSystem()}};
    const MessengerHistoryDialogChat chat = MessengerHistoryDialogChat::fromJson(json);
    EXPECT_EQ(chat.id, "7101");
    EXPECT_EQ(chat.externalChatId, "tg-55501");
    EXPECT_EQ(textsOf(chat.messages), QStringList({"first", "second"}));

    // All three keys are required. Each round removes one from its own copy, so the other two are
    // present and cannot be the cause.
    for (const char *key : {"id", "external_chat_id", "messages"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(MessengerHistoryDialogChat::fromJson(missing), JsonReadError) << key;
    }
    // The id must be text here too; only the id of a single message is converted from a number.
    Json numericId = json;
    numericId["id"] = 7101;
    EXPECT_THROW(MessengerHistoryDialogChat::fromJson(numericId), JsonReadError);
}

// This record needs three keys: dialog_id, messages and client. It goes by dialog_id like the open
// chat, and filters system messages the same way.
TEST(MessengerWSSDialogChatRead, ReadsAndFiltersLikeTheOpenChat)
{
    const Json json = {{"dialog_id", "7103"}, {"messages", messagesWithOneSystem()}, {"client", "Olena"}};
    const MessengerWSSDialogChat chat = MessengerWSSDialogChat::fromJson(json);
    EXPECT_EQ(chat.id, "7103");
    EXPECT_EQ(chat.client, "Olena");
    EXPECT_EQ(textsOf(chat.messages), QStringList({"first", "second"}));
    // Two separate reads of the same JSON must compare equal, so equality rests on the contents.
    EXPECT_EQ(chat, MessengerWSSDialogChat::fromJson(json));

    // One wrong type per required key: a number for the identifier, null for the client and text
    // where the list of messages belongs.
    const std::pair<const char *, Json> bad[] = {{"dialog_id", 7103}, {"client", nullptr}, {"messages", "none"}};
    for (const auto &[key, value] : bad) {
        Json wrong = json;
        wrong[key] = value;
        EXPECT_THROW(MessengerWSSDialogChat::fromJson(wrong), JsonReadError) << key;
    }
    EXPECT_THROW(MessengerWSSDialogChat::fromJson(Json::object()), JsonReadError);
    EXPECT_THROW(MessengerWSSDialogChat::fromJson(Json::array()), JsonReadError);
}

// The answer depends on the messages left after the system ones are dropped. With none left it is
// false, so a chat holding only a system line does not count as written by the client, even though
// that line has direction 1.
TEST(MessengerWSSDialogChatRead, TellsWhetherTheLastMessageCameFromTheClient)
{
    const struct {
        const char *name;
        // Raw JSON lists, so the cases pass through the reader's filtering and its reading of
        // directions: the text "0" makes a message the manager's, and a null direction makes it
        // the client's.
        Json messages;
        bool fromClient;
    } cases[] = {
        {"no messages", Json::array(), false},
        {"only a system message", Json::array({messageJson(1, "x", true, 1)}), false},
        {"client last", Json::array({messageJson(1, "a", false, 0), messageJson(2, "b", false, 1)}), true},
        {"manager last", Json::array({messageJson(1, "a", false, 1), messageJson(2, "b", false, "0")}), false},
        {"client without direction", Json::array({messageJson(1, "a", false, nullptr)}), true},
        // A service line after the manager's answer does not make the client the last to write.
        {"system line after the manager",
         Json::array({messageJson(1, "a", false, 1), messageJson(2, "b", false, 0), messageJson(3, "c", true, 1)}),
         false},
    };
    for (const auto &c : cases) {
        // Only messages changes between the cases; the other two values are there because the
        // reader requires them.
        const Json json = {{"dialog_id", "d"}, {"messages", c.messages}, {"client", "A"}};
        EXPECT_EQ(MessengerWSSDialogChat::fromJson(json).isLastMessageFromClient(), c.fromClient) << c.name;
    }
}

// ---- RequestPhoneNumberOptions ----------------------------------------------------------------

TEST(RequestPhoneNumberOptionsTest, EachOptionHasItsMessage)
{
    // Order matters in this comparison: QStringList equality checks the position of each option as
    // well as its presence.
    EXPECT_EQ(RequestPhoneNumberOptions::options(), QStringList({"English", "Ukrainian", "Bulgarian", "Russian"}));
    const QString english = "Please, press the button in the chat menu to share your contact info";
    EXPECT_EQ(RequestPhoneNumberOptions::getMessage("English"), english);
    // Bulgarian is offered as an option but shares the English sentence, so a distinct text for it
    // would fail here.
    EXPECT_EQ(RequestPhoneNumberOptions::getMessage("Bulgarian"), english);
    // Cyrillic expectations are decoded from UTF-8 explicitly and must match character for
    // character, punctuation included.
    EXPECT_EQ(
        RequestPhoneNumberOptions::getMessage("Ukrainian"),
        QString::fromUtf8("Будь ласка, натисніть на кнопку в меню чату, щоб поділитися вашими контактними даними"));
    EXPECT_EQ(
        RequestPhoneNumberOptions::getMessage("Russian"),
        QString::fromUtf8("Пожалуйста, нажмите на кнопку в меню чата, чтобы поделиться вашими контактными данными"));
}

// Options are matched exactly, with no default sentence: lower-case "english", an empty text and a
// language's own name for itself are all refused with std::invalid_argument.
TEST(RequestPhoneNumberOptionsTest, AnyOtherOptionFails)
{
    for (const char *option : {"French", "english", "", "Русский"}) {
        try {
            RequestPhoneNumberOptions::getMessage(QString::fromUtf8(option));
            ADD_FAILURE() << option;
        } catch (const std::invalid_argument &e) {
            // The message repeats the refused option, in UTF-8, so "French" gives "Unknown option:
            // French". With the empty option the text ends in the blank after the colon.
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unknown option: ") + QString::fromUtf8(option));
        }
    }
}

} // namespace
