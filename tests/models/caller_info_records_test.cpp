/*
 * Checks how two records about a caller, the visit analytics and the CRM data, are read from JSON
 * and what their helpers compute afterwards. One function per record builds a complete JSON
 * document, and a case table supplies an edit to that document, then either the expected error
 * kind or a check on the record read. Plain tests cover what a table fits badly: report links,
 * equality, the first page view, age wording, emptiness and merging. The analytics reader also
 * needs a link context, so one constant is shared by the table and the tests that read visits.
 */
#include "models/caller_info/crm_call_data.h"
#include "models/caller_info/tessar_info.h"
#include "support/read_case.h"
#include "support/virtual_time.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace merrow;
using Kind = JsonReadError::Kind;

namespace {

// The three values reach the report link as its base address, the path segment after call_log and
// the clientId parameter, in that order. The base ends in a slash because the path is appended
// directly.
const ReportLinkContext context{QStringLiteral("https://reports.example.com/"), QStringLiteral("15"),
                                QStringLiteral("abc")};

// One visit with two items: a page view at index 0 and a call at index 1. pageItem, callItem, the
// case edits and the tests that index or swap items rely on this order. Each item carries only the
// keys of its own type, so the page has no duration and the call has no time.
Json visitJson()
{
    return Json::parse(R"({
        "sessionData":[
            {"type":"pageview","date":1768470000,"title":"Prices","path":"alpha.example.com/prices","time":30},
            {"type":"call","date":1768470100,"caller":"380441234567","callee":"101-201","duration":60,
             "status":"ANSWERED","callId":"77"}],
        "summarySession":{"browser":"Firefox","dateOfSession":1768470000,"device":"desktop","geostation":"Kyiv",
                          "operatingSystem":"Linux","city":"Kyiv","countryIso":"ua"},
        "utmSession":{"campaign":"c","content":"ct","medium":"m","referral":"r","source":"s","term":"t"}})");
}

// The complete analytics document that the table cases start from. It is built anew on each call,
// so an edit made by one case cannot leak into the next.
Json tessarInfoJson()
{
    Json json = Json::parse(R"({"device":"desktop","browser":"Firefox","city":"Kyiv","countryIso":"ua",
        "source":"google","medium":"cpc","campaign":"spring","content":"banner","term":"speaker",
        "operatingSystem":"Linux","countOfPagesViews":4,"totalCalls":2,"referral":"google.com","geostation":"Kyiv",
        "sessionsForPeriod":3,"forPeriodCalls":1,"daysFromLastSession":0,"daysFromFirstSession":9,
        "topPageviews":[{"count":3,"lastIner":1768470000,"path":"alpha.example.com/prices","time":90,"title":"Prices"}]})");
    // The visit is wrapped in a list of one, which is why the edits and checks below address it as
    // allSessions[0].
    json["allSessions"] = Json::array({visitJson()});
    return json;
}

// ReadCase calls Record::fromJson(json): the analytics record needs its link context too.
struct ReadTessarInfo {
    TessarInfo info;
    // Supplies the shared link context, so the one-argument call made by the table code can reach
    // the two-argument reader.
    static ReadTessarInfo fromJson(const Json &json) { return {TessarInfo::fromJson(json, context)}; }
};

using InfoCase = test::ReadCase<ReadTessarInfo>;
// Carries no state of its own; it exists so that the table below can be bound to a suite name.
class TessarInfoReading : public ::testing::TestWithParam<InfoCase> {};

TEST_P(TessarInfoReading, ReadsOrFails)
{
    test::expectReadOutcome(tessarInfoJson(), GetParam());
}

// Index 1 is the call only while visitJson keeps its order; reordering the items there would
// silently point this helper at the page.
const SessionData &callItem(const ReadTessarInfo &r)
{
    return r.info.allSessions.at(0).sessionData.at(1);
}
const SessionData &pageItem(const ReadTessarInfo &r)
{
    return r.info.allSessions.at(0).sessionData.at(0);
}

// A case gives its name, the edit, the expected error kind or nullopt, and the check, which is
// left empty when an error is expected. The table pins down where the reader is lenient. Top-level
// texts, counts and lists may be null or absent, while a visit must hold its utmSession,
// summarySession and sessionData. Inside utmSession a null tag is an error of type, not a missing
// key.
INSTANTIATE_TEST_SUITE_P(
    Cases, TessarInfoReading,
    ::testing::Values(
        InfoCase{"Complete", [](Json &) {}, std::nullopt,
                 [](const ReadTessarInfo &r) {
                     EXPECT_EQ(r.info.browser, "Firefox");
                     EXPECT_EQ(r.info.daysFromFirstSession, 9);
                     // ASSERT rather than EXPECT, because the next check reads element 0 and must
                     // not run on an empty list.
                     ASSERT_EQ(r.info.topPageviews.size(), 1u);
                     EXPECT_EQ(r.info.topPageviews[0],
                               (PageView{3, 1768470000, QStringLiteral("alpha.example.com/prices"), 90,
                                         QStringLiteral("Prices")}));
                     ASSERT_EQ(r.info.allSessions.size(), 1u);
                     EXPECT_EQ(r.info.allSessions[0].summarySession.geostation, "Kyiv");
                     EXPECT_EQ(r.info.allSessions[0].utmSession.term, "t");
                     EXPECT_EQ(callItem(r).duration, 60);
                     // The call has no "time" key, and -1 marks that absence so it can be told
                     // from a real 0. The same holds for the duration of the page view below.
                     EXPECT_EQ(callItem(r).time, -1);
                     EXPECT_EQ(pageItem(r).duration, -1);
                     // The page view has no callId, so there is nothing to link to and the text
                     // stays empty.
                     EXPECT_EQ(pageItem(r).reportLink, "");
                     EXPECT_FALSE(r.info.isEmptyData());
                 }},
        InfoCase{"EmptyObjectIsEmptyData", [](Json &j) { j = Json::object(); }, std::nullopt,
                 [](const ReadTessarInfo &r) {
                     EXPECT_TRUE(r.info.isEmptyData());
                     // Stronger than the emptiness check: every field that takes part in equality
                     // must have the value a default-constructed record has.
                     EXPECT_EQ(r.info, TessarInfo{});
                 }},
        InfoCase{"NotAnObject", [](Json &j) { j = Json::array(); }, Kind::wrongType, {}},
        InfoCase{"NullTextsAndCountsTakeTheirDefaults",
                 [](Json &j) {
                     // Null and absent are tried side by side, because both have to end in the
                     // same default: an empty text, 0 or an empty list.
                     j["city"] = nullptr;
                     j["totalCalls"] = nullptr;
                     j.erase("sessionsForPeriod");
                     j["topPageviews"] = nullptr;
                 },
                 std::nullopt,
                 [](const ReadTessarInfo &r) {
                     EXPECT_EQ(r.info.city, "");
                     EXPECT_EQ(r.info.totalCalls, 0);
                     EXPECT_EQ(r.info.sessionsForPeriod, 0);
                     EXPECT_TRUE(r.info.topPageviews.empty());
                 }},
        InfoCase{"BrowserNumber", [](Json &j) { j["browser"] = 5; }, Kind::wrongType, {}},
        InfoCase{"CountText", [](Json &j) { j["totalCalls"] = "2"; }, Kind::wrongType, {}},
        InfoCase{"CountDecimal", [](Json &j) { j["totalCalls"] = 2.0; }, Kind::wrongType, {}},
        InfoCase{"SessionsNotAList", [](Json &j) { j["allSessions"] = Json::object(); }, Kind::wrongType, {}},
        InfoCase{"SessionNotAnObject", [](Json &j) { j["allSessions"] = Json::array({"visit"}); }, Kind::wrongType, {}},
        InfoCase{"VisitWithoutUtm", [](Json &j) { j["allSessions"][0].erase("utmSession"); }, Kind::missing, {}},
        InfoCase{"VisitUtmNull", [](Json &j) { j["allSessions"][0]["utmSession"] = nullptr; }, Kind::wrongType, {}},
        InfoCase{"VisitWithoutSummary",
                 [](Json &j) { j["allSessions"][0].erase("summarySession"); },
                 Kind::missing,
                 {}},
        InfoCase{"VisitWithoutItems", [](Json &j) { j["allSessions"][0].erase("sessionData"); }, Kind::missing, {}},
        InfoCase{"UtmTagMissing",
                 [](Json &j) { j["allSessions"][0]["utmSession"].erase("source"); },
                 Kind::missing,
                 {}},
        InfoCase{"UtmTagNull",
                 [](Json &j) { j["allSessions"][0]["utmSession"]["term"] = nullptr; },
                 Kind::wrongType,
                 {}},
        InfoCase{"SummaryWithoutDate",
                 [](Json &j) { j["allSessions"][0]["summarySession"].erase("dateOfSession"); },
                 Kind::missing,
                 {}},
        InfoCase{"SummaryWithoutGeostation",
                 [](Json &j) { j["allSessions"][0]["summarySession"].erase("geostation"); },
                 Kind::missing,
                 {}},
        InfoCase{"SummaryOptionalTextsMissing",
                 [](Json &j) {
                     // These five texts may be absent from a summary, unlike dateOfSession and
                     // geostation, whose removal is an error in the two cases above.
                     for (const char *key : {"browser", "device", "operatingSystem", "city", "countryIso"})
                         j["allSessions"][0]["summarySession"].erase(key);
                 },
                 std::nullopt,
                 [](const ReadTessarInfo &r) { EXPECT_EQ(r.info.allSessions[0].summarySession.browser, ""); }},
        InfoCase{"ItemWithoutDate",
                 [](Json &j) { j["allSessions"][0]["sessionData"][0].erase("date"); },
                 Kind::missing,
                 {}},
        InfoCase{"ItemWithoutType",
                 [](Json &j) { j["allSessions"][0]["sessionData"][0].erase("type"); },
                 Kind::missing,
                 {}},
        InfoCase{"ItemNotAnObject", [](Json &j) { j["allSessions"][0]["sessionData"][0] = 1; }, Kind::wrongType, {}},
        InfoCase{"CallIdNumber",
                 [](Json &j) { j["allSessions"][0]["sessionData"][1]["callId"] = 77; },
                 Kind::wrongType,
                 {}},
        InfoCase{"CallIdNull",
                 [](Json &j) { j["allSessions"][0]["sessionData"][1]["callId"] = nullptr; },
                 Kind::wrongType,
                 {}},
        InfoCase{"PageWithoutCount", [](Json &j) { j["topPageviews"][0].erase("count"); }, Kind::missing, {}},
        InfoCase{"PageTitleNull", [](Json &j) { j["topPageviews"][0]["title"] = nullptr; }, Kind::wrongType, {}},
        InfoCase{"ExtraKeysIgnored",
                 [](Json &j) {
                     // Unknown keys are added at the top level and deep inside an item, since the
                     // two are read by different readers.
                     j["visitorScore"] = 9;
                     j["allSessions"][0]["sessionData"][0]["referrerPath"] = "/x";
                 },
                 std::nullopt, [](const ReadTessarInfo &r) { EXPECT_EQ(r.info.allSessions.size(), 1u); }},
        InfoCase{"LongAndNonAsciiTexts",
                 [](Json &j) {
                     j["city"] = "Київ";
                     j["topPageviews"][0]["title"] = std::string(50000, 'p');
                 },
                 std::nullopt,
                 [](const ReadTessarInfo &r) {
                     EXPECT_EQ(r.info.city, QString::fromUtf8("Київ"));
                     // The title is 50000 characters long on purpose: the reader must not shorten
                     // it.
                     EXPECT_EQ(r.info.topPageviews[0].title.size(), 50000);
                 }}),
    test::readCaseName<ReadTessarInfo>);

// The link is the base, then call_log, the second context value and client-card, with the call id
// given twice, as uniqueId and linkedId. Ids are percent-encoded so that a character with a
// meaning in queries cannot split or end a parameter: "a&b=c d" becomes "a%26b%3Dc%20d", with the
// space as %20 and not as a plus sign. Dots stay as they are.
TEST(SessionDataReportLink, IsTheClientCardOfTheCallWithEncodedValues)
{
    const struct {
        const char *name;
        // The member shares its name with the file's constant. In the first row of the table,
        // "context" still means that constant, because the initializers lie outside the struct's
        // scope.
        ReportLinkContext context;
        Json callId;
        const char *link;
    } cases[] = {
        {"plain", context, "77",
         "https://reports.example.com/call_log/15/client-card?uniqueId=77&linkedId=77&clientId=abc"},
        {"dotted ids stay",
         {QStringLiteral("https://r.example.com/"), "101", "1700000000.42"},
         "1700001234.77",
         "https://r.example.com/call_log/101/client-card?uniqueId=1700001234.77&linkedId=1700001234.77"
         "&clientId=1700000000.42"},
        {"query characters encoded",
         {QStringLiteral("https://r.example.com/"), "15", "a&b=c d"},
         "7#8?x=/y",
         "https://r.example.com/call_log/15/client-card?uniqueId=7%238%3Fx%3D%2Fy&linkedId=7%238%3Fx%3D%2Fy"
         "&clientId=a%26b%3Dc%20d"},
        {"non-ASCII encoded",
         {QStringLiteral("https://r.example.com/"), "15", "ж"},
         "1",
         "https://r.example.com/call_log/15/client-card?uniqueId=1&linkedId=1&clientId=%D0%B6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Type and date are present because an item without either is refused; the remaining keys
        // are left out, so the link can depend only on the call id and the context.
        const Json item{{"type", "call"}, {"date", 1}, {"callId", c.callId}};
        EXPECT_EQ(SessionData::fromJson(item, c.context).reportLink, c.link);
    }
    // Without a callId the reader yields no link at all, rather than one with empty parameters.
    EXPECT_EQ(SessionData::fromJson(Json{{"type", "call"}, {"date", 1}}, context).reportLink, "");
}

// Two items that differ only in title, time or report link count as equal. Code that compares
// items to detect a change will therefore not notice a change in those three.
TEST(SessionDataEquality, LeavesOutTitleTimeAndLink)
{
    // The document is a temporary that lives to the end of this statement, which is long enough
    // because the record is fully read by then.
    const SessionData a = SessionData::fromJson(visitJson()["sessionData"][1], context);
    SessionData b = a;
    b.title = "other";
    b.time = 5;
    b.reportLink.clear();
    EXPECT_EQ(a, b);
    // The counterpart to the check above: without it, an operator that always returned true would
    // pass.
    b.status = "NO ANSWER";
    EXPECT_NE(a, b);
}

// The result can be tested like a pointer and is empty when the visit holds no page view, so
// callers have to test it before use.
TEST(SessionFirstPageView, IsTheFirstItemOfTypePageview)
{
    Session visit = Session::fromJson(visitJson(), context);
    // Must stop the test on failure, since the following line dereferences the result.
    ASSERT_TRUE(visit.getSessionDataByType());
    EXPECT_EQ(visit.getSessionDataByType()->title, "Prices");
    // After the swap the call comes first, which shows that the search goes by type and not by
    // position.
    std::swap(visit.sessionData[0], visit.sessionData[1]);
    EXPECT_EQ(visit.getSessionDataByType()->title, "Prices");
    // The swap moved the page view to index 1, so this removes it and leaves only the call.
    visit.sessionData.erase(visit.sessionData.begin() + 1);
    EXPECT_FALSE(visit.getSessionDataByType());
}

// The clock steps add up, so the order of the checks matters. The age is rounded to whole seconds
// before the wording is chosen, and a date in the future gives the lowest wording instead of
// failing.
TEST(SessionDataAge, RoundsTheSecondsSinceItsDate)
{
    // Starts 59.4 seconds after the item's date, just short of the point where rounding reaches a
    // full minute.
    test::VirtualClock clock(QDateTime::fromMSecsSinceEpoch(1768470000LL * 1000 + 59'400, QTimeZone("UTC")));
    SessionData item;
    item.date = 1768470000;
    EXPECT_EQ(item.whenSessionStarted(clock), "Less than minute ago"); // 59.4 s
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(item.whenSessionStarted(clock), "Less than hour ago"); // 59.5 s rounds to 60
    // The age is now 86,459.5 seconds, past the 86,400 of a full day, so the wording moves on to
    // the week.
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(item.whenSessionStarted(clock), "Less than week ago");
    // The date now lies about 13,540 seconds ahead of the clock, which makes the age negative.
    item.date += 100000; // in the future
    EXPECT_EQ(item.whenSessionStarted(clock), "Less than minute ago");
}

// Each edit touches a single field, so a field forgotten by isEmptyData shows up as a failure of
// its own. The count of -1 shows that any value other than 0 counts, not only positive ones. The
// lists receive a default entry, so their size decides and not their content.
TEST(TessarInfoEmptiness, AnyTextCountOrListMakesItNonEmpty)
{
    const std::function<void(TessarInfo &)> edits[] = {
        [](TessarInfo &i) { i.geostation = "x"; },
        [](TessarInfo &i) { i.referral = "x"; },
        [](TessarInfo &i) { i.daysFromFirstSession = 1; },
        [](TessarInfo &i) { i.countOfPagesViews = -1; },
        [](TessarInfo &i) { i.topPageviews.emplace_back(); },
        [](TessarInfo &i) { i.allSessions.emplace_back(); },
    };
    for (const auto &edit : edits) {
        // A fresh record per edit; with a shared one, the first edit would keep it non-empty and
        // hide a failure of the later ones.
        TessarInfo info;
        edit(info);
        EXPECT_FALSE(info.isEmptyData());
    }
}

// The complete CRM document. The first organization has no externalId and the second has null
// there, so the "Complete" case covers both accepted forms of a missing value.
Json crmJson()
{
    return Json::parse(R"({"firstName":"Iryna","lastName":"Koval","patronymic":"Petrivna",
        "contact":"https://crm.example.com/contacts/7","deal":"https://crm.example.com/deals/19",
        "lead":"https://crm.example.com/leads/23","integrationIsActive":true,"crmDataIsPresent":true,
        "organizations":[{"@type":"Organization","@id":"/o/3","id":3,"projectId":101,"name":"Nordlicht GmbH",
                          "deleted":false},
                         {"@type":"Organization","@id":"/o/4","id":4,"projectId":101,"name":"Zorya LLC",
                          "deleted":false,"externalId":null}]})");
}

using CrmCase = test::ReadCase<CRMCallData>;
// Unlike the analytics record, this one is read from the JSON alone, so it goes into the table
// without a wrapper.
class CrmCallDataReading : public ::testing::TestWithParam<CrmCase> {};

TEST_P(CrmCallDataReading, ReadsOrFails)
{
    test::expectReadOutcome(crmJson(), GetParam());
}

// Apart from wrong types, the table fixes the fallback rules: fullName fills firstName, and
// contactLink, dealLink and leadLink fill contact, deal and lead. A fallback is used when the main
// key is absent or null, and a main key with a value wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrmCallDataReading,
    ::testing::Values(
        CrmCase{"Complete", [](Json &) {}, std::nullopt,
                [](const CRMCallData &d) {
                    // The name is joined as first name, patronymic, last name, which is neither
                    // the order of the keys nor that of the assertions in the copy test.
                    EXPECT_EQ(d.getClientName(), "Iryna Petrivna Koval");
                    EXPECT_EQ(d.getOrganizationsNames(), "Nordlicht GmbH, Zorya LLC");
                    EXPECT_EQ(d.deal, "https://crm.example.com/deals/19");
                    EXPECT_TRUE(d.integrationIsActive);
                }},
        CrmCase{"EmptyObject", [](Json &j) { j = Json::object(); }, std::nullopt,
                [](const CRMCallData &d) {
                    EXPECT_EQ(d, CRMCallData{});
                    // Joining three empty parts must leave no stray spaces behind.
                    EXPECT_EQ(d.getClientName(), "");
                    EXPECT_EQ(d.getOrganizationsNames(), "");
                }},
        CrmCase{"FullNameWhenNoFirstName",
                [](Json &j) {
                    j.erase("firstName");
                    j.erase("lastName");
                    j.erase("patronymic");
                    // The whole name lands in firstName and the other two parts stay empty, so the
                    // joined name is exactly this text.
                    j["fullName"] = "Iryna Koval";
                },
                std::nullopt, [](const CRMCallData &d) { EXPECT_EQ(d.getClientName(), "Iryna Koval"); }},
        CrmCase{"FullNameWhenFirstNameNull",
                [](Json &j) {
                    j["firstName"] = nullptr;
                    j["fullName"] = "I. K.";
                },
                std::nullopt, [](const CRMCallData &d) { EXPECT_EQ(d.firstName, "I. K."); }},
        CrmCase{"FirstNameWinsOverFullName", [](Json &j) { j["fullName"] = "Other"; }, std::nullopt,
                [](const CRMCallData &d) { EXPECT_EQ(d.firstName, "Iryna"); }},
        CrmCase{"LinkKeysAsFallbacks",
                [](Json &j) {
                    j.erase("contact");
                    // Deal is set to null while its neighbours are erased, so that both triggers
                    // of the fallback are covered in one case.
                    j["deal"] = nullptr;
                    j.erase("lead");
                    j["contactLink"] = "c";
                    j["dealLink"] = "d";
                    j["leadLink"] = "l";
                },
                std::nullopt,
                [](const CRMCallData &d) {
                    EXPECT_EQ(d.contact, "c");
                    EXPECT_EQ(d.deal, "d");
                    EXPECT_EQ(d.lead, "l");
                }},
        CrmCase{"FallbackOfTheWrongType",
                [](Json &j) {
                    j.erase("lead");
                    // A fallback in use is held to the same type as the main key, so the number is
                    // an error and is not passed over as empty.
                    j["leadLink"] = 23;
                },
                Kind::wrongType,
                {}},
        CrmCase{"FlagAsText", [](Json &j) { j["crmDataIsPresent"] = "true"; }, Kind::wrongType, {}},
        CrmCase{"NameAsNumber", [](Json &j) { j["lastName"] = 1; }, Kind::wrongType, {}},
        CrmCase{"OrganizationsNull", [](Json &j) { j["organizations"] = nullptr; }, std::nullopt,
                [](const CRMCallData &d) { EXPECT_TRUE(d.organizations.empty()); }},
        CrmCase{"OrganizationsObject", [](Json &j) { j["organizations"] = Json::object(); }, Kind::wrongType, {}},
        CrmCase{"OrganizationExternalIdNumber",
                [](Json &j) { j["organizations"][1]["externalId"] = 4; },
                Kind::wrongType,
                {}},
        CrmCase{"NoNamesGiveBlankFreeName",
                [](Json &j) {
                    j.erase("firstName");
                    j.erase("lastName");
                    j.erase("patronymic");
                },
                std::nullopt, [](const CRMCallData &d) { EXPECT_EQ(d.getClientName(), ""); }},
        CrmCase{"OnlyLastName",
                [](Json &j) {
                    // With only the last name left, the result must have no leading space where
                    // the other parts would stand.
                    j.erase("firstName");
                    j.erase("patronymic");
                },
                std::nullopt, [](const CRMCallData &d) { EXPECT_EQ(d.getClientName(), "Koval"); }}),
    test::readCaseName<CRMCallData>);

// Texts and lists cannot be cleared through copyWith, since an empty one means "keep". A flag has
// no such empty state, so the argument's value always replaces the record's, and a caller has to
// set both flags even when only a text changes.
TEST(CrmCallDataCopy, EmptyTextsKeepTheRecordsOwnAndFlagsAreTaken)
{
    const CRMCallData shown = CRMCallData::fromJson(crmJson());
    // Only the deal and the flags are named; the other members take their defaults. Designated
    // initializers must follow the order in which the members are declared.
    const CRMCallData merged = shown.copyWith({.deal = QStringLiteral("https://crm.example.com/deals/20"),
                                               .integrationIsActive = false,
                                               .crmDataIsPresent = true});
    EXPECT_EQ(merged.firstName, "Iryna");
    EXPECT_EQ(merged.lastName, "Koval");
    EXPECT_EQ(merged.deal, "https://crm.example.com/deals/20");
    EXPECT_EQ(merged.lead, shown.lead);
    // The record had true here, so this false can only come from the argument.
    EXPECT_FALSE(merged.integrationIsActive);
    EXPECT_TRUE(merged.crmDataIsPresent);
    // The argument's list was empty, and the two organizations survive.
    EXPECT_EQ(merged.organizations, shown.organizations);
}

} // namespace
