// The number field's input rules and the dialer's decisions, as pure functions.
#include "bloc/dialer/dialer_rules.h"
#include "core/translations.h"

#include <gtest/gtest.h>

using namespace merrow;

namespace {

using Status = ExtendedCallStatuses;

// old is the field before the edit, typed is the raw field after it, and expected is what the
// formatter puts in its place, cursor included.
struct FormatCase {
    const char *what;
    NumberInput old;
    NumberInput typed;
    NumberInput expected;
};

} // namespace

namespace merrow {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of NumberInput. Without it a failure would not print the text and cursor in this form.
void PrintTo(const NumberInput &input, std::ostream *out)
{
    *out << '"' << input.text.toStdString() << "\" cursor " << input.cursor;
}
} // namespace merrow

TEST(NumberInputFormatter, CleansTypedAndPastedText)
{
    // A plus selects plus and digits, otherwise a star selects digits and stars, otherwise Latin
    // letters, digits and underscores stay. The cursor moves to the count of kept characters
    // before it: in "+12(56)34" at 7, five of the seven stay, so it becomes 5.
    const FormatCase cases[] = {
        {"plus with blanks and brackets keeps plus and digits", {}, {"+7 (999) 123-45-67", 18}, {"+79991234567", 12}},
        {"plus number loses letters and stars", {}, {"+38a0*99", 8}, {"+38099", 6}},
        {"stars keep digits and stars, a typed hash goes", {}, {"*12 3#4", 7}, {"*1234", 5}},
        {"stars drop stray punctuation", {}, {"12*a?b$c", 8}, {"12*", 3}},
        {"SIP name keeps letters, digits and underscores", {}, {"john.doe-1_x", 12}, {"johndoe1_x", 10}},
        {"SIP name drops non-Latin letters", {}, {"Ivan Петров", 11}, {"Ivan", 4}},
        {"tabs and line breaks go", {}, {"12\t34\n", 6}, {"1234", 4}},
        {"emptied field stays empty", {"123", 3}, {"", 0}, {"", 0}},
        {"unchanged text keeps its cursor", {"123", 1}, {"123", 1}, {"123", 1}},
        {"a blank typed in the middle leaves the cursor in place", {"12345", 2}, {"12 345", 3}, {"12345", 2}},
        {"a paste in the middle puts the cursor after it", {"+1234", 3}, {"+12(56)34", 7}, {"+125634", 5}},
        {"a star in front of a name keeps the cursor after it", {"abc", 0}, {"*abc", 1}, {"*", 1}},
        {"a plus in front of a star number drops the star after the cursor", {"123*", 0}, {"+123*", 1}, {"+123", 1}},
        {"nothing left after cleaning", {}, {"-", 1}, {"", 0}},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formatNumberInput(c.old, c.typed), c.expected);
    }
}

TEST(NumberInputFormatter, TypedInputStaysWithinTheLimitButKeypadTextIsNotCut)
{
    // Built from the limit itself, so the cases follow when it changes: at is exactly full, below
    // has room for one character, and keypadLong is four over.
    const QString at = QString(kNumberInputLimit, QLatin1Char('1'));
    const QString below = at.chopped(1);
    const QString keypadLong = at + QStringLiteral("2345");
    // What happens past the limit depends on the old text. With room left, the new text is cut:
    // below plus "99" keeps one 9. With none left, growth is refused and the old text and cursor
    // return, while a shorter text passes even if it is still too long.
    struct Case {
        const char *what;
        NumberInput old;
        NumberInput formatted;
        NumberInput expected;
    } cases[] = {
        {"within the limit", {"12", 2}, {"123", 3}, {"123", 3}},
        {"a paste past the limit is cut to it",
         {below, below.size()},
         {below + "99", below.size() + 2},
         {below + "9", kNumberInputLimit}},
        {"typing at the limit is refused", {at, 5}, {at + "9", at.size() + 1}, {at, 5}},
        {"deleting from a longer keypad text passes",
         {keypadLong, keypadLong.size()},
         {keypadLong.chopped(1), keypadLong.size() - 1},
         {keypadLong.chopped(1), keypadLong.size() - 1}},
        {"typing into a longer keypad text is refused",
         {keypadLong, 3},
         {keypadLong + "9", keypadLong.size() + 1},
         {keypadLong, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(limitNumberInput(c.old, c.formatted), c.expected);
    }
}

// The empty number is checked first: it wins over a missing connection and, at the end, over a
// full call list.
TEST(DialerRules, SubmitNeedsANumberRoomForACallAndAConnection)
{
    VoIPState state = VoIPState::initState();
    EXPECT_EQ(dialerSubmit(QString(), state, true), DialerSubmit::fillNumber);
    EXPECT_EQ(dialerSubmit(QStringLiteral("101"), state, true), DialerSubmit::call);
    EXPECT_EQ(dialerSubmit(QStringLiteral("101"), state, false), DialerSubmit::noConnection);
    EXPECT_EQ(dialerSubmit(QString(), state, false), DialerSubmit::fillNumber);
    // Each pass adds one call and asks again. Submitting stays possible until the count reaches
    // kMaxCalls, so the last pass is the one that expects maxCalls.
    for (int i = 0; i < VoIPState::kMaxCalls; ++i) {
        auto call = std::make_shared<ExtendedCall>();
        call->id = QString::number(i);
        state.calls().insert(call);
        EXPECT_EQ(dialerSubmit(QStringLiteral("101"), state, true),
                  i + 1 < VoIPState::kMaxCalls ? DialerSubmit::call : DialerSubmit::maxCalls)
            << i + 1 << " calls";
    }
    EXPECT_EQ(dialerSubmit(QString(), state, true), DialerSubmit::fillNumber);
}

TEST(DialerRules, SmsNeedsAFullInternationalNumber)
{
    // The chat opens for a plus followed by a digit other than 0. Two digits are enough and twelve
    // pass, but sixteen are too many; a leading star or a name is refused as well.
    const std::pair<const char *, DialerSms> cases[] = {
        {"", DialerSms::enterNumber},
        {"0991234567", DialerSms::enterFullNumber},
        {"+380991234567", DialerSms::openChat},
        {"+12", DialerSms::openChat},
        {"+0991234567", DialerSms::enterFullNumber},
        {"+1234567890123456", DialerSms::enterFullNumber}, // 16 digits
        {"*380991234567", DialerSms::enterFullNumber},
        {"manager_1", DialerSms::enterFullNumber},
    };
    for (const auto &[number, expected] : cases)
        EXPECT_EQ(dialerSms(QString::fromUtf8(number)), expected) << number;
}

TEST(DialerRules, ControlsFollowTheActiveCall)
{
    VoIPState state = VoIPState::initState();
    EXPECT_EQ(dialerControls(state), DialerControls::call);
    // A conversation still offers the call button, while an incoming call offers neither button.
    const std::pair<Status, DialerControls> cases[] = {
        {Status::init, DialerControls::call},       {Status::incoming, DialerControls::none},
        {Status::outgoing, DialerControls::hangUp}, {Status::progress, DialerControls::call},
        {Status::busy, DialerControls::call},       {Status::declined, DialerControls::call},
        {Status::ended, DialerControls::call},
    };
    for (const auto &[status, expected] : cases) {
        // Only activeCall is set and calls() stays empty, so the result rests on the active call's
        // status alone.
        state.activeCall = std::make_shared<ExtendedCall>();
        state.activeCall->extendedStatus = status;
        EXPECT_EQ(dialerControls(state), expected) << toString(status).toStdString();
    }
}

// The joined characters fix both the number of keys and their order. A long press gives "+" on 0
// and the key's own character elsewhere; index 6 counts from zero and is the key 7.
TEST(DialerRules, KeypadHasTwelveKeysAndOnlyZeroLongPressesItsLetters)
{
    QString characters;
    for (const DialerKey &key : dialerKeys()) {
        characters += key.character;
        EXPECT_EQ(key.longPressText(), key.character == QLatin1String("0") ? QStringLiteral("+") : key.character);
    }
    EXPECT_EQ(characters, QStringLiteral("123456789*0#"));
    EXPECT_EQ(dialerKeys()[6].letters, QStringLiteral("PQRS"));
}

// These texts are the exact table keys, so rewording one means changing it here and in each
// language's table.
TEST(DialerTranslations, EveryTextIsInEveryTable)
{
    const QStringList texts = {"Call",
                               "Clear",
                               "Delete symbol",
                               "Enter full recipient's number",
                               "Enter recipient's number",
                               "Hangup call",
                               "Please fill phone number",
                               "Send SMS",
                               "Type phone number",
                               "You have reached maximum active calls"};
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(QStringLiteral(":/assets/translations/%1.json").arg(lang), &error);
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const QString &text : texts) {
            const auto it = table.find(text);
            // Ends the test on a missing key, because the checks below dereference the iterator.
            ASSERT_NE(it, table.end()) << lang.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(it->second.trimmed().isEmpty());
            if (lang != QLatin1String("en")) {
                EXPECT_NE(it->second, text) << lang.toStdString() << ": copied English";
            }
        }
    }
}
