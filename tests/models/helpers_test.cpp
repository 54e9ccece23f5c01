/*
 * Pins down the small text, date, number and digest helpers with fixed inputs and exact results.
 * Many checks are tables of input and expected text, and they print the input on failure. Helpers
 * that depend on the time take a clock or a DateEnv made of clock and zone, so the tests set a
 * virtual clock and do not rely on the machine's time or zone. Where one test uses the clock
 * several times, each step builds on the one before.
 */
#include "models/helpers/check_helper.h"
#include "models/helpers/crypto_helper.h"
#include "models/helpers/str_helper.h"
#include "models/helpers/transformer_helper.h"
#include "support/virtual_time.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using namespace merrow;

namespace {

QDateTime at(const char *zone, QDate date, QTime time)
{
    return QDateTime(date, time, QTimeZone(zone));
}

// The result holds a pointer to the clock, so the clock has to outlive it. The zone passed here
// may differ from the one used to set the clock, which is how one instant is read in two places.
DateEnv envAt(const test::VirtualClock &clock, const char *zone)
{
    return DateEnv{&clock, QTimeZone(zone)};
}

} // namespace

TEST(TransformerHelper, ClearedPhoneNumberKeepsDigitsOfTheStarredPart)
{
    // With stars in the input, the digits come from the part between the first star and the next
    // one or the end: "*1*0501234567" gives "1", and "0501234567*" gives nothing. Without a star,
    // all digits of the input are kept.
    const std::vector<std::pair<QString, QString>> cases = {
        {"*1*0501234567", "1"},
        {"+38 (050) 123-45-67", "380501234567"},
        {"0501234567*", ""},
        {"12*345", "345"},
        {"", ""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(TransformerHelper::clearedPhoneNumber(input), expected) << input.toStdString();
}

TEST(TransformerHelper, PrettyDirectionFormatsOnlyRealNumbers)
{
    // Grouping applies to plain digits of sufficient length, or to a number written with a plus.
    // Letters, stars, dots or dashes without a plus leave the text untouched, so "044-123-4567"
    // stays while "+38 (044) 123-45-67" is regrouped.
    const std::vector<std::pair<QString, QString>> cases = {
        {"380441234567", "+380 44 123 4567"}, {"101", "101"},
        {"Reception", "Reception"},           {"12345", "12345"},
        {"user@host", "user@host"},           {"*100#123456", "*100#123456"},
        {"sip://12345678", "sip://12345678"}, {"999123456", "999 123 456"},
        {"0612345678", "+06 1 234 5678"},
        // SIP logins and extensions keep their form; a number written with "+" is still a number.
        {"101-201", "101-201"},               {"2001-1502", "2001-1502"},
        {"101.201", "101.201"},               {"044-123-4567", "044-123-4567"},
        {"+38 (044) 123-45-67", "+380 44 123 4567"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(TransformerHelper::prettyDirectionTransformer(input), expected) << input.toStdString();
}

TEST(TransformerHelper, FlagIsTheLowerCaseCountryCode)
{
    EXPECT_EQ(TransformerHelper::getFlagByPhone("380441234567"), "ua");
    EXPECT_EQ(TransformerHelper::getFlagByPhone("447700900123"), "gg");
    // No country is found for this number, and the answer is an empty text, just as for empty
    // input.
    EXPECT_EQ(TransformerHelper::getFlagByPhone("999123456"), "");
    EXPECT_EQ(TransformerHelper::getFlagByPhone(""), "");
}

TEST(TransformerHelper, DurationsInMinutesAndSeconds)
{
    EXPECT_EQ(TransformerHelper::prettyDurationTransformer(125), "02 min  05 sec ");
    // Negative durations are shown as zero.
    EXPECT_EQ(TransformerHelper::prettyDurationTransformer(-5), "00 min  00 sec ");
    // Minutes do not carry over into hours, and they may grow beyond two digits, as the next check
    // shows.
    EXPECT_EQ(TransformerHelper::prettyDurationTransformer(3600), "60 min  00 sec ");
    EXPECT_EQ(TransformerHelper::prettyDurationTransformer(6000 * 60 + 59), "6000 min  59 sec ");
}

TEST(TransformerHelper, ApproximateDurationWords)
{
    // The limits are exclusive: 59 is still under a minute and 60 already falls in the next band.
    // The last band has no upper end, so ten million seconds still reads as a week, and negative
    // values fall in the first.
    const std::vector<std::pair<std::int64_t, QString>> cases = {
        {-10, "Less than minute ago"}, {59, "Less than minute ago"},       {60, "Less than hour ago"},
        {3599, "Less than hour ago"},  {3600, "Less than day ago"},        {86399, "Less than day ago"},
        {86400, "Less than week ago"}, {10'000'000, "Less than week ago"},
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(TransformerHelper::durationToApproximatelyWordTransformer(seconds), expected) << seconds;
}

TEST(TransformerHelper, PrettyDateUsesTheGivenZone)
{
    // Month names depend on the process-wide default locale, so it is saved here, fixed for the
    // checks and put back at the end to keep other tests unaffected.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::VirtualClock clock;
    EXPECT_EQ(TransformerHelper::prettyDateTransformer(0, QStringLiteral("dd MMM yyyy"), envAt(clock, "UTC")),
              "01 Jan 1970");
    // 2023-11-14 22:13:20 UTC is already the next day in Tokyo and still the same day in New York.
    EXPECT_EQ(
        TransformerHelper::prettyDateTransformer(1700000000, QStringLiteral("dd MMM yyyy"), envAt(clock, "Asia/Tokyo")),
        "15 Nov 2023");
    // New York is five hours behind UTC on this date, so 22:13:20 becomes 17:13:20 on the same
    // day.
    EXPECT_EQ(TransformerHelper::prettyDateTransformer(1700000000, QStringLiteral("dd MMM yyyy HH:mm:ss"),
                                                       envAt(clock, "America/New_York")),
              "14 Nov 2023 17:13:20");
    QLocale::setDefault(previous);
}

TEST(TransformerHelper, DateFromToCoversWholeCalendarDays)
{
    test::VirtualClock clock;
    const QTimeZone berlin("Europe/Berlin");
    // Seven days ending today: from midnight six days ago to 23:59:59 today.
    clock.setWall(at("Europe/Berlin", QDate(2026, 1, 15), QTime(12, 0)));
    // Today counts as one of the seven days, so the range starts on the 9th and not on the 8th.
    auto range = TransformerHelper::getDateFromTo(7, envAt(clock, "Europe/Berlin"));
    EXPECT_EQ(range[0], QDateTime(QDate(2026, 1, 9), QTime(0, 0), berlin).toSecsSinceEpoch());
    EXPECT_EQ(range[1], QDateTime(QDate(2026, 1, 15), QTime(23, 59, 59), berlin).toSecsSinceEpoch());

    // Just before and just after midnight the day is the local one.
    clock.setWall(at("Europe/Berlin", QDate(2026, 1, 15), QTime(23, 59, 59)));
    // One second before midnight still belongs to the 15th; the next step moves the clock by that
    // second and the range jumps a whole day.
    range = TransformerHelper::getDateFromTo(1, envAt(clock, "Europe/Berlin"));
    EXPECT_EQ(range[0], QDateTime(QDate(2026, 1, 15), QTime(0, 0), berlin).toSecsSinceEpoch());
    clock.setWall(at("Europe/Berlin", QDate(2026, 1, 16), QTime(0, 0)));
    range = TransformerHelper::getDateFromTo(1, envAt(clock, "Europe/Berlin"));
    EXPECT_EQ(range[0], QDateTime(QDate(2026, 1, 16), QTime(0, 0), berlin).toSecsSinceEpoch());
    // The same instant read in UTC is still the 15th.
    range = TransformerHelper::getDateFromTo(1, envAt(clock, "UTC"));
    EXPECT_EQ(range[0], QDateTime(QDate(2026, 1, 15), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

TEST(TransformerHelper, DateFromToOnDaylightSavingDays)
{
    test::VirtualClock clock;
    const QTimeZone berlin("Europe/Berlin");
    // 29 March 2026 has 23 hours in Berlin, 25 October 2026 has 25.
    clock.setWall(at("Europe/Berlin", QDate(2026, 3, 29), QTime(12, 0)));
    auto range = TransformerHelper::getDateFromTo(1, envAt(clock, "Europe/Berlin"));
    // The range ends at 23:59:59, one second short of the full day: 82,799 seconds. Adding a fixed
    // 24 hours to the start would end in the next day.
    EXPECT_EQ(range[1] - range[0], 23 * 3600 - 1);
    EXPECT_EQ(range[1], QDateTime(QDate(2026, 3, 29), QTime(23, 59, 59), berlin).toSecsSinceEpoch());

    clock.setWall(at("Europe/Berlin", QDate(2026, 10, 25), QTime(12, 0)));
    range = TransformerHelper::getDateFromTo(1, envAt(clock, "Europe/Berlin"));
    // The extra hour gives 89,999 seconds; a fixed 24-hour day would stop an hour too early.
    EXPECT_EQ(range[1] - range[0], 25 * 3600 - 1);
    EXPECT_EQ(range[1], QDateTime(QDate(2026, 10, 25), QTime(23, 59, 59), berlin).toSecsSinceEpoch());
}

// Counts back from today without including it, so 7 gives the 8th, whereas getDateFromTo with 7 on
// the same date starts on the 9th.
TEST(DateHelper, DateFromIsTheLocalDateDaysBefore)
{
    test::VirtualClock clock;
    // Half past midnight in Kyiv is 22:30 UTC on the day before, which is why the two zones give
    // different dates.
    clock.setWall(at("Europe/Kyiv", QDate(2026, 1, 15), QTime(0, 30)));
    EXPECT_EQ(DateHelper::dateFrom(7, envAt(clock, "Europe/Kyiv")), "2026-01-08");
    // The same instant is still the 14th in UTC.
    EXPECT_EQ(DateHelper::dateFrom(7, envAt(clock, "UTC")), "2026-01-07");
    EXPECT_EQ(DateHelper::dateFrom(0, envAt(clock, "Europe/Kyiv")), "2026-01-15");
}

TEST(TransformerHelper, PageQueryParameter)
{
    EXPECT_EQ(TransformerHelper::getQueryParameterFromUri("https://x.test/a?page=3&b=1"), "3");
    EXPECT_EQ(TransformerHelper::getQueryParameterFromUri("https://x.test/a?page=a%20b"), "a b");
    // An absent page parameter gives the word "null" and not an empty text, so callers have to
    // compare with that word.
    EXPECT_EQ(TransformerHelper::getQueryParameterFromUri("https://x.test/a?b=1"), "null");
    EXPECT_EQ(TransformerHelper::getQueryParameterFromUri(""), "null");
}

TEST(StrHelper, EllipsisNeverSplitsASurrogatePair)
{
    EXPECT_EQ(StrHelper::ellipsis(3, "abcd"), "abc...");
    EXPECT_EQ(StrHelper::ellipsis(4, "abcd"), "abcd");
    EXPECT_EQ(StrHelper::ellipsis(0, "ab"), "...");
    EXPECT_EQ(StrHelper::ellipsis(-1, ""), "");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one emoji, two UTF-16 units
    // The limit counts UTF-16 units. Cutting after two would keep only the first half of the
    // emoji, so the cut moves back to one unit.
    EXPECT_EQ(StrHelper::ellipsis(2, "a" + smile + "b"), "a...");
    EXPECT_EQ(StrHelper::ellipsis(3, "a" + smile + "b"), "a" + smile + "...");
    // The text is exactly three units long, so it fits and gets no dots.
    EXPECT_EQ(StrHelper::ellipsis(3, "a" + smile), "a" + smile);
}

TEST(StrHelper, Initials)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Two words or more give the first letter of the first two, and a single word gives its first
    // two letters. Surrounding and repeated spaces are skipped, and an emoji counts as one letter
    // although it takes two units.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""},
        {"a", "a"},
        {"anna maria lee", "AM"},
        {"anna", "AN"},
        {" a", "A"},
        {"   ", ""},
        {"  олег   petrov ", "ОP"},
        {smile, smile},
        {smile + " anna", smile + "A"},
        {smile + smile + smile, smile + smile},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(StrHelper::getInitials(input), expected) << input.toStdString();
}

TEST(CheckHelper, NamesSipLoginsAndFullNumbers)
{
    EXPECT_TRUE(checkIsName("Reception"));
    EXPECT_TRUE(checkIsName("12 Олег"));
    EXPECT_FALSE(checkIsName("ёЁ"));
    EXPECT_FALSE(checkIsName("+380 44 123"));

    EXPECT_TRUE(checkNumberIsSip("john_doe"));
    EXPECT_FALSE(checkNumberIsSip("1john"));
    EXPECT_FALSE(checkNumberIsSip(""));

    // The shortest accepted form is a plus and two digits, the longest a plus and fifteen, and the
    // first digit may not be 0.
    EXPECT_TRUE(checkNumberIsFull("+12"));
    EXPECT_TRUE(checkNumberIsFull("+123456789012345"));
    EXPECT_FALSE(checkNumberIsFull("+1234567890123456"));
    EXPECT_FALSE(checkNumberIsFull("+0123"));
    EXPECT_FALSE(checkNumberIsFull("+1"));
    EXPECT_FALSE(checkNumberIsFull("12345"));
    // In a regular expression, "$" also matches before a final line break, so this input tells a
    // check of the whole text from one that merely ends in "$".
    EXPECT_FALSE(checkNumberIsFull("+12\n"));
}

TEST(CryptoHelper, DigestsWithAFixedTimestamp)
{
    test::VirtualClock clock;
    // Set to .499 of a second, the last millisecond that still rounds down.
    clock.setWall(QDateTime::fromMSecsSinceEpoch(1'700'000'000'499, QTimeZone::utc()));
    EXPECT_EQ(getTimestamp(clock), "1700000000");
    // The digest depends on the clock as well as the password, so this value holds only before the
    // clock is advanced below.
    EXPECT_EQ(getPAEncodedPassword("secret", clock),
              "6379bf1f85e39363ff80a78407040b52e5f01fd8ab42e43d92edd2cf99c7983f");
    clock.advance(Millis(1)); // .500 rounds up
    EXPECT_EQ(getTimestamp(clock), "1700000001");
    // The ä is written as its two UTF-8 bytes, so the input does not depend on the encoding of the
    // source. The escape ends by itself, because "s" is not a hexadecimal digit.
    EXPECT_EQ(md5Hex(QString::fromUtf8("alice:sip.example.com:p\xC3\xA4ssword")), "4eeb07b4b6b900fe73c0397463ccc82e");
    // Uses the clock after the step, when the timestamp is already 1700000001; moving this check
    // above the step would change the expected digest.
    EXPECT_EQ(getSIPEncodedPassword("alice", QString::fromUtf8("p\xC3\xA4ssword"), "sip.example.com", clock),
              "2a567fa3d2a177c0116b21e1dcc5bef817005477c1c49526e702ae88de3dbcfe");
}
