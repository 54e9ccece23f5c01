// The call-history rows: strict readers and the values the page derives from them.
#include "models/call_history/call_history.h"
#include "models/helpers/transformer_helper.h"
#include "support/read_case.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

// Checks how MyCall and MissedCall rows are read from JSON and which values they derive for
// display. A read case pairs an edit of a complete record with the expected error, or with a check
// of the row when reading should succeed. One template supplies the cases common to both kinds,
// each kind appends its own, and a parameterised test applies them to a newly built record. The
// tests of derived values use no JSON: they set the needed fields on a MyCall directly.
Json myCallJson()
{
    return Json{{"client_id", "GA1.2.111.222"}, {"calldate", "2026-03-05 09:07:00"}, {"caller", "201"},
                {"dst", "+380441234567"},       {"disposition", "ANSWERED"},         {"billsec", 125},
                {"call_type", "out"},           {"client_name", "Olena Kovalenko"},  {"qndrv_contact_id", nullptr}};
}

// The other party's number sits under client here, not caller, and there is a scheme_name but no
// billsec. The client_id is empty, which the reader must accept: only an absent key counts as
// missing.
Json missedCallJson()
{
    return Json{{"client_id", ""},
                {"calldate", "2026-03-05T08:00:00"},
                {"client", "+380671112233"},
                {"dst", "201"},
                {"call_type", "in"},
                {"disposition", "NO ANSWER"},
                {"scheme_name", "Sales line"},
                {"client_name", "Taras"}};
}

using MyCallCase = ReadCase<MyCall>;
using MissedCallCase = ReadCase<MissedCall>;

// Cases both kinds of rows share; `caller` is the key of the other party's number.
template <class Call>
std::vector<ReadCase<Call>> commonCases(const char *caller)
{
    // The edits below are stored in the returned cases and run after this function has returned,
    // so they capture their own copies of the key and the long text.
    const std::string callerKey = caller;
    const std::string longText(100000, 'x');
    // An entry holds a name, an edit, the expected error and a check; std::nullopt means the read
    // must succeed. An erased required key gives missing, while a null or a value of another type
    // gives wrongType. client_name is lenient: null or absent reads as an empty text, yet a number
    // is still refused.
    return {
        {"the_empty_object", [](Json &j) { j = Json::object(); }, missing, {}},
        {"not_an_object", [](Json &j) { j = Json::array({1}); }, wrongType, {}},
        {"client_id_missing", [](Json &j) { j.erase("client_id"); }, missing, {}},
        {"calldate_missing", [](Json &j) { j.erase("calldate"); }, missing, {}},
        {"caller_missing", [callerKey](Json &j) { j.erase(callerKey); }, missing, {}},
        {"caller_null", [callerKey](Json &j) { j[callerKey] = nullptr; }, wrongType, {}},
        {"dst_a_number", [](Json &j) { j["dst"] = 201; }, wrongType, {}},
        {"call_type_null", [](Json &j) { j["call_type"] = nullptr; }, wrongType, {}},
        {"disposition_missing", [](Json &j) { j.erase("disposition"); }, missing, {}},
        {"client_name_null_is_empty", [](Json &j) { j["client_name"] = nullptr; }, std::nullopt,
         [](const Call &c) { EXPECT_EQ(c.clientName, ""); }},
        {"client_name_absent_is_empty", [](Json &j) { j.erase("client_name"); }, std::nullopt,
         [](const Call &c) { EXPECT_EQ(c.clientName, ""); }},
        {"client_name_a_number", [](Json &j) { j["client_name"] = 7; }, wrongType, {}},
        {"unknown_keys_ignored",
         [](Json &j) {
             j["unexpected"] = Json{{"deep", {1, 2}}};
         },
         std::nullopt, [](const Call &c) { EXPECT_FALSE(c.dst.isEmpty()); }},
        {"non_ascii_and_long_texts_kept",
         [longText](Json &j) {
             j["client_name"] = "Émile Дмитренко 王";
             j["dst"] = longText;
         },
         std::nullopt,
         [](const Call &c) {
             // Passes only if the reader decodes the JSON text as UTF-8; a byte-per-character
             // conversion would give a different, longer string.
             EXPECT_EQ(c.clientName, QStringLiteral("Émile Дмитренко 王"));
             EXPECT_EQ(c.dst.size(), 100000);
         }},
        {"unreadable_calldate_passes_reading", [](Json &j) { j["calldate"] = "yesterday"; }, std::nullopt,
         [](const Call &c) { EXPECT_EQ(c.calldate, "yesterday"); }},
    };
}

class MyCallRead : public ::testing::TestWithParam<MyCallCase> {};
TEST_P(MyCallRead, Outcome)
{
    expectReadOutcome(myCallJson(), GetParam());
}

std::vector<MyCallCase> myCallCases()
{
    std::vector<MyCallCase> cases = commonCases<MyCall>("caller");
    cases.push_back({"all_fields", [](Json &) {}, std::nullopt,
                     [](const MyCall &c) {
                         EXPECT_EQ(c.clientId, "GA1.2.111.222");
                         EXPECT_EQ(c.calldate, "2026-03-05 09:07:00");
                         EXPECT_EQ(c.caller, "201");
                         EXPECT_EQ(c.dst, "+380441234567");
                         EXPECT_EQ(c.disposition, "ANSWERED");
                         EXPECT_EQ(c.callType, "out");
                         EXPECT_EQ(c.clientName, "Olena Kovalenko");
                         EXPECT_EQ(c.billsec, 125);
                     }});
    cases.push_back({"billsec_missing", [](Json &j) { j.erase("billsec"); }, missing, {}});
    cases.push_back({"billsec_a_text", [](Json &j) { j["billsec"] = "125"; }, wrongType, {}});
    // A fraction is refused rather than cut to 12 seconds.
    cases.push_back({"billsec_a_fraction", [](Json &j) { j["billsec"] = 12.5; }, wrongType, {}});
    cases.push_back({"billsec_null", [](Json &j) { j["billsec"] = nullptr; }, wrongType, {}});
    // A client key doesn't stand in for the absent caller: the key depends on the kind of row,
    // with no fallback.
    cases.push_back({"client_key_of_missed_calls_is_not_the_caller",
                     [](Json &j) {
                         j.erase("caller");
                         j["client"] = "+1";
                     },
                     missing,
                     {}});
    return cases;
}
// The last argument names the tests; gtest requires such names to be unique within the suite and
// made of letters, digits and underscores, which limits how cases may be called.
INSTANTIATE_TEST_SUITE_P(Table, MyCallRead, ::testing::ValuesIn(myCallCases()), readCaseName<MyCall>);

class MissedCallRead : public ::testing::TestWithParam<MissedCallCase> {};
TEST_P(MissedCallRead, Outcome)
{
    expectReadOutcome(missedCallJson(), GetParam());
}

std::vector<MissedCallCase> missedCallCases()
{
    std::vector<MissedCallCase> cases = commonCases<MissedCall>("client");
    cases.push_back({"all_fields", [](Json &) {}, std::nullopt,
                     [](const MissedCall &c) {
                         EXPECT_EQ(c.caller, "+380671112233");
                         EXPECT_EQ(c.schemeName, "Sales line");
                         EXPECT_EQ(c.clientName, "Taras");
                     }});
    cases.push_back({"scheme_name_missing", [](Json &j) { j.erase("scheme_name"); }, missing, {}});
    cases.push_back({"scheme_name_null", [](Json &j) { j["scheme_name"] = nullptr; }, wrongType, {}});
    // The base record has no billsec to begin with, so the erase changes nothing; it keeps the
    // case valid if the key is ever added there.
    cases.push_back({"no_billsec_needed", [](Json &j) { j.erase("billsec"); }, std::nullopt,
                     [](const MissedCall &c) { EXPECT_EQ(c.dst, "201"); }});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Table, MissedCallRead, ::testing::ValuesIn(missedCallCases()), readCaseName<MissedCall>);

TEST(CallRow, DirectionAndOtherPartyFollowTheCallType)
{
    // caller and dst are the same in each row, so the type alone decides. An incoming call shows
    // the caller; outgoing and internal ones show dst. Matching is case-sensitive: IN and an empty
    // type match no direction and end as internal, like local.
    const struct {
        const char *type;
        CallDirection direction;
        const char *otherParty;
    } cases[] = {
        {"in", CallDirection::incoming, "+380441234567"},
        {"transitin", CallDirection::incoming, "+380441234567"},
        {"out", CallDirection::outgoing, "201"},
        {"transitout", CallDirection::outgoing, "201"},
        {"local", CallDirection::internal, "201"},
        {"IN", CallDirection::internal, "201"},
        {"", CallDirection::internal, "201"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        MyCall call;
        call.callType = c.type;
        call.caller = QStringLiteral("+380441234567");
        call.dst = QStringLiteral("201");
        EXPECT_EQ(call.direction(), c.direction);
        EXPECT_EQ(call.getCallerNumber(), c.otherParty);
    }
}

TEST(CallRow, ClearedAndFormattedNumbersOfTheOtherParty)
{
    MyCall call;
    call.callType = QStringLiteral("in");
    call.caller = QStringLiteral("+38 (044) 123-45-67");
    call.dst = QStringLiteral("201");
    // Clearing keeps the digits alone: the plus, spaces, brackets and hyphens go.
    EXPECT_EQ(call.getClearedPhoneNumber(), "380441234567");
    EXPECT_EQ(call.getFormattedCallerNumber(), TransformerHelper::prettyDirectionTransformer(call.caller));
    // Switching the type on the same object makes dst the other party, so the number is worked out
    // at each call, not stored. The short 201 comes through formatting unchanged.
    call.callType = QStringLiteral("out");
    EXPECT_EQ(call.getFormattedCallerNumber(), "201");
}

TEST(CallRow, OnlyAnsweredProperAndRepeatedCallsAreSuccessful)
{
    // The three accepted values are matched exactly: lower-case answered counts as not successful,
    // and so does an empty disposition.
    const struct {
        const char *disposition;
        bool notSuccessful;
    } cases[] = {{"ANSWERED", false}, {"PROPER", false}, {"REPEATED", false}, {"answered", true},
                 {"NO ANSWER", true}, {"BUSY", true},    {"FAILED", true},    {"", true}};
    for (const auto &c : cases) {
        MyCall call;
        call.disposition = c.disposition;
        EXPECT_EQ(call.isNotSuccessFullCall(), c.notSuccessful) << c.disposition;
    }
}

TEST(CallRow, DurationIsTheTalkTime)
{
    MyCall call;
    call.billsec = 125;
    EXPECT_EQ(call.getDuration(), TransformerHelper::prettyDurationTransformer(125));
}

// The time shown for a call, on a fixed clock in a fixed zone: only the time for today, date and
// time otherwise; a zone in the text is converted, none means local time.
TEST(CallRow, CallTimeIsShownInTheLocalZone)
{
    const QTimeZone zone("Europe/Kyiv");
    // Noon on 5 March is now for the whole table. env holds a pointer to this clock, so the clock
    // has to outlive it.
    VirtualClock clock(QDateTime(QDate(2026, 3, 5), QTime(12, 0), zone));
    const DateEnv env{&clock, zone};
    // The calendar day decides the form: 23:30 on 5 March is later than now but still shows as a
    // time alone. 23:59:59 the day before gives 23:59, since seconds and fractions are cut, not
    // rounded. Month 13 gives std::nullopt, not a rolled-over date.
    const struct {
        const char *calldate;
        std::optional<QString> shown;
    } cases[] = {
        {"2026-03-05 09:07:00", QStringLiteral("09:07")},
        {"2026-03-05T09:07:00", QStringLiteral("09:07")},
        {"2026-03-05T00:00:00", QStringLiteral("00:00")},
        {"2026-03-04 23:59:59", QStringLiteral("2026-03-04 23:59")},
        {"2025-12-31 08:05:00", QStringLiteral("2025-12-31 08:05")},
        {"2026-03-05T09:07:00Z", QStringLiteral("11:07")}, // UTC+2 in March
        {"2026-03-04T23:30:00Z", QStringLiteral("01:30")}, // already today in Kyiv
        {"2026-03-05T23:30:00+02:00", QStringLiteral("23:30")},
        {"2026-03-05 09:07:00.250", QStringLiteral("09:07")},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"2026-13-45 10:00:00", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.calldate);
        MyCall call;
        call.calldate = c.calldate;
        EXPECT_EQ(call.getCallTime(env), c.shown);
    }
}

} // namespace
