/*
 * Answers four calls about a caller: visitor analytics, CRM data, the mini-CRM login and its
 * contacts. Apart from the CRM lookup, a handler first turns the credentials into a project id,
 * with 0 meaning refusal; demo data exists for project 101 alone. The login stores nothing: the
 * contacts handler works out the expected token again from the project id, so a test may use a
 * token without logging in first. The helpers at the top build the JSON objects that the larger
 * replies are made of.
 */
#include "support/fake_caller_info.h"

#include <QDateTime>

namespace merrow::test {

namespace {

// Gives a null QString when `object` is no object, the key is missing or the value is no string. A
// request that sends the number 101 where the text "101" is expected therefore fails the
// comparison like a wrong value, and no exception is thrown.
QString textOf(const FakeJson &object, const char *key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The project of the test manager whose value `matches` accepts; 0 when none.
long long projectWhere(const FakeManager &manager, const std::function<bool(long long)> &matches)
{
    // Callers pass a test that builds the expected credential for an id and compares it whole.
    // Nothing has to be parsed, and malformed input simply matches no project. Since 0 stands for
    // "none", no project may have that id.
    for (const FakeProject &project : manager.projects) {
        if (matches(project.id))
            return project.id;
    }
    return 0;
}

// The owning contact is derived from the id by integer division: direction 71 belongs to contact
// 71 / 10 = 7, and 82 to contact 8. New ids must keep to this, so a contact has room for ten
// directions at most; 80 would already point to contact 8.
FakeJson direction(int id, const char *type, const char *name, const char *value)
{
    return FakeJson{{"@type", "ContactDirection"},
                    {"contact", "/mini-crm/api/contacts/" + std::to_string(id / 10)},
                    {"@id", "/mini-crm/api/contact_directions/" + std::to_string(id)},
                    {"id", id},
                    {"type", type},
                    {"name", name},
                    {"value", value},
                    {"deleted", false}};
}

// The CRM caller and the first contact both use id 3 with the same name, so the two sources agree
// on the organization.
FakeJson organization(int id, const char *name)
{
    return FakeJson{{"@type", "Organization"},
                    {"@id", "/mini-crm/api/organizations/" + std::to_string(id)},
                    {"id", id},
                    {"projectId", 101},
                    {"name", name},
                    {"deleted", false},
                    {"externalId", nullptr},
                    {"origin", "mini-crm"}};
}

// `googleClientId` may be a null pointer and then becomes JSON null; building a JSON string from a
// null pointer would be undefined behaviour. Both lists must be JSON arrays, empty ones included.
FakeJson client(int id, const char *fullName, const char *googleClientId, FakeJson directions, FakeJson organizations)
{
    const std::string base = "https://crm.example.test/";
    return FakeJson{{"@id", "/mini-crm/api/contacts/" + std::to_string(id)},
                    {"@type", "Contact"},
                    {"id", id},
                    {"projectId", 101},
                    {"fullName", fullName},
                    {"contactLink", base + "contacts/" + std::to_string(id)},
                    {"leadLink", nullptr},
                    {"dealLink", nullptr},
                    {"responsible", "Test Manager"},
                    {"externalId", nullptr},
                    {"leadId", nullptr},
                    {"staffId", "10101"},
                    {"googleClientId", googleClientId ? FakeJson(googleClientId) : FakeJson(nullptr)},
                    {"origin", "mini-crm"},
                    {"syncedAt", "2026-01-14T09:00:00+00:00"},
                    {"deleted", false},
                    {"contactDirections", std::move(directions)},
                    {"organizations", std::move(organizations)}};
}

} // namespace

// All times are offsets from `now` in seconds, so the visits stay equally recent whenever a test
// runs. The totals in the result are written by hand, not counted from the visits: 3 page views
// are two in the latest visit and one in the earlier, and 1 call is the one of the latest visit.
// Change them together with the visits.
FakeJson FakeCallerInfo::tessarInfoJson(qint64 now) const
{
    // As real visits bring them: an address with its tags and a campaign name, without a blank.
    const char *const referrer = "https://www.google.com/aclk?sa=l&ai=DChcSEwjP8Yq3hZKFAxWmkGgJHZ9vBkAYABAAGgJ3Zg"
                                 "&sig=AOD64_3vQ9x2kXn7ZQ&q&adurl&ved=2ahUKEwiYqLK3hZKFAxW";
    // Used for the top-level "campaign" only. The latest visit has the shorter "spring_sale", so a
    // test can tell from which level a value was read.
    const char *const campaign = "spring_sale_2026_smart_speakers_retargeting_ua_kyiv_desktop";
    const auto pageView = [](qint64 date, const char *title, const char *path, int time) {
        return FakeJson{{"type", "pageview"}, {"date", date}, {"title", title}, {"path", path}, {"time", time}};
    };
    // The entries run forward in time, at 1500, 1200 and 900 s before `now`, and "dateOfSession"
    // equals the date of the first one. The visits themselves are listed the other way round,
    // latest first.
    FakeJson latestVisit{
        {"sessionData",
         FakeJson::array({pageView(now - 1500, "Spring sale: smart speakers", "alpha.example.com/sale/speakers", 240),
                          pageView(now - 1200, "Alpha One Max smart speaker with voice assistant, 40 W",
                                   "alpha.example.com/catalog/smart-speakers/alpha-one-max?utm_source=google"
                                   "&utm_medium=cpc&utm_campaign=spring_sale_2026",
                                   95),
                          FakeJson{{"type", "call"},
                                   {"date", now - 900},
                                   {"caller", "380441234567"},
                                   {"callee", "101-201"},
                                   {"duration", 184},
                                   {"status", "ANSWERED"},
                                   {"callId", "1700001234.77"}}})},
        {"summarySession",
         {{"browser", "Chrome"},
          {"dateOfSession", now - 1500},
          {"device", "desktop"},
          {"geostation", "Kyiv, Ukraine"},
          {"operatingSystem", "Windows"},
          {"city", "Kyiv"},
          {"countryIso", "ua"}}},
        {"utmSession",
         {{"campaign", "spring_sale"},
          {"content", "banner_top"},
          {"medium", "cpc"},
          {"referral", referrer},
          {"source", "google"},
          {"term", "smart speaker"}}}};
    // The offset of 3 * 86400 s is what "daysFromFirstSession" reports as 3. FakeJson::array keeps
    // the single entry a list; plain braces around one value may be taken for the value itself.
    FakeJson earlierVisit{
        {"sessionData", FakeJson::array({pageView(now - 3 * 86400, "Alpha — home", "alpha.example.com/", 40)})},
        {"summarySession",
         {{"browser", "Safari"},
          {"dateOfSession", now - 3 * 86400},
          {"device", "mobile"},
          {"geostation", "Lviv, Ukraine"},
          {"operatingSystem", "iOS"},
          {"city", "Lviv"},
          {"countryIso", "ua"}}},
        {"utmSession",
         {{"campaign", ""},
          {"content", ""},
          {"medium", "organic"},
          {"referral", "google.com"},
          {"source", "google"},
          {"term", ""}}}};
    // The calls below pass the offsets of the matching page views as `lastIner`; move both when a
    // visit is shifted.
    const auto top = [](int count, qint64 lastIner, const char *path, int time, const char *title) {
        return FakeJson{{"count", count}, {"lastIner", lastIner}, {"path", path}, {"time", time}, {"title", title}};
    };
    // The visits are moved into "allSessions", so they must not be read after this statement.
    return FakeJson{
        {"device", "desktop"},
        {"browser", "Chrome"},
        {"city", "Kyiv"},
        {"countryIso", "ua"},
        {"source", "google"},
        {"medium", "cpc"},
        {"campaign", campaign},
        {"content", "banner_top"},
        {"term", "smart speaker"},
        {"operatingSystem", "Windows"},
        {"countOfPagesViews", 3},
        {"totalCalls", 1},
        {"referral", referrer},
        {"geostation", "Kyiv, Ukraine"},
        {"sessionsForPeriod", 2},
        {"forPeriodCalls", 1},
        {"daysFromLastSession", 0},
        {"daysFromFirstSession", 3},
        {"topPageviews",
         FakeJson::array({top(2, now - 1500, "alpha.example.com/sale/speakers", 300, "Spring sale: smart speakers"),
                          top(1, now - 1200,
                              "alpha.example.com/catalog/smart-speakers/alpha-one-max?utm_source=google"
                              "&utm_medium=cpc&utm_campaign=spring_sale_2026",
                              95, "Alpha One Max smart speaker with voice assistant, 40 W"),
                          top(1, now - 3 * 86400, "alpha.example.com/", 40, "Alpha — home")})},
        {"allSessions", FakeJson::array({std::move(latestVisit), std::move(earlierVisit)})}};
}

// Contact 7 in the link is also the first entry of clientsJson(), so a lookup by caller and the
// contact list lead to the same contact.
FakeJson FakeCallerInfo::crmCallerJson() const
{
    return FakeJson{{"firstName", "Iryna"},
                    {"lastName", "Koval"},
                    {"patronymic", "Petrivna"},
                    {"contact", "https://crm.example.test/contacts/7"},
                    {"deal", "https://crm.example.test/deals/19"},
                    {"lead", "https://crm.example.test/leads/23"},
                    {"integrationIsActive", true},
                    {"crmDataIsPresent", true},
                    {"organizations", FakeJson::array({organization(3, "Nordlicht GmbH")})}};
}

FakeJson FakeCallerInfo::clientsJson() const
{
    // The first contact alone carries `knownClientId`, which ties it to the analytics. The others
    // vary what a reader must handle: a type spelled "Phone", no organizations, no phone at all.
    // The pointer from constData() belongs to a temporary that lives until the end of this
    // statement, long enough because client() copies the text into JSON.
    return FakeJson::array(
        {client(7, "Iryna Koval", knownClientId.toUtf8().constData(),
                FakeJson::array({direction(71, "phone", "work", "+380441234567"),
                                 direction(72, "email", "work", "iryna.koval@example.com")}),
                FakeJson::array({organization(3, "Nordlicht GmbH")})),
         client(8, "Marek Nowak", nullptr,
                FakeJson::array({direction(81, "Phone", "mobile", "+48601234567"),
                                 direction(82, "messenger", "telegram", "@marek_nowak")}),
                FakeJson::array()),
         client(9, "Desislava Ivanova", nullptr, FakeJson::array({direction(91, "email", "home", "desi@example.com")}),
                FakeJson::array({organization(4, "Zorya LLC")}))});
}

void scriptCallerInfo(FakeService &service, const FakeManager &manager, const FakeCallerInfo &data)
{
    // The handlers outlive this call, and `manager` and `data` may be temporaries made from the
    // default arguments, so they are captured by value. The inner lambda may use references
    // because projectWhere() finishes before it returns.
    const auto projectOfKey = [manager](const QByteArray &key) {
        return projectWhere(manager, [&](long long id) { return key == "kong-" + QByteArray::number(id); });
    };

    service.onRpc(QStringLiteral("getQelTessarinData"), [data, projectOfKey](const FakeRequest &request) {
        const long long project = projectOfKey(request.header("apikey"));
        if (project == 0)
            return FakeReply::json(FakeJson{{"message", "Invalid authentication credentials"}}, 401);
        const FakeJson params = request.params();
        // A valid key of another project passes the check above but ends in the same "not found"
        // error as an unknown client. Both ids must arrive as text.
        if (project == 101 && textOf(params, "projectId") == QLatin1String("101")
            && textOf(params, "clientId") == data.knownClientId)
            return FakeReply::result(data.tessarInfoJson(QDateTime::currentSecsSinceEpoch()));
        return FakeReply::error(32404, QStringLiteral("Data not found"));
    });

    service.onRpc(QStringLiteral("getCallerDataFromCRM"), [data](const FakeRequest &request) {
        const FakeJson params = request.params();
        // The caller id is compared as it stands: "380441234567" is found, while "+380441234567"
        // is not. An unknown caller is still a successful result, told apart by
        // "crmDataIsPresent".
        if (textOf(params, "projectId") == QLatin1String("101") && textOf(params, "callerId") == data.knownCallerId)
            return FakeReply::result(data.crmCallerJson());
        return FakeReply::result(FakeJson{{"integrationIsActive", true}, {"crmDataIsPresent", false}});
    });

    service.onRest("POST", QStringLiteral("/mini-crm/api/login"), [manager](const FakeRequest &request) {
        const QString userId = textOf(request.json, "id");
        const QString apiToken = textOf(request.json, "apitoken");
        // The token alone decides the project: "api-token-101" gives 101, and the reply then
        // carries "crm-token-101". The user id is checked separately, and a wrong one gets the
        // same refusal as a wrong token.
        const long long project =
            projectWhere(manager, [&](long long id) { return apiToken == QStringLiteral("api-token-%1").arg(id); });
        if (project == 0 || userId != QLatin1String("5001"))
            return FakeReply::json(FakeJson{{"message", "Invalid credentials"}}, 401);
        return FakeReply::json(FakeJson{{"token", FakeCallerInfo::tokenFor(project).toStdString()}});
    });

    service.onRest("GET", QStringLiteral("/mini-crm/api/contacts"), [manager, data](const FakeRequest &request) {
        const QByteArray projectHeader = request.header("x-project-id");
        // Both headers must fit the same id. The token of one project sent with the id of another
        // matches no project and is refused.
        const long long project = projectWhere(manager, [&](long long id) {
            return projectHeader == QByteArray::number(id)
                && request.header("Authorization") == "Bearer " + FakeCallerInfo::tokenFor(id).toUtf8();
        });
        if (project == 0)
            return FakeReply::json(FakeJson{{"message", "Expired JWT Token"}}, 401);
        // Other projects of the manager are accepted but have no contacts, so they get an empty
        // list with a success status.
        const FakeJson members = project == 101 ? data.clientsJson() : FakeJson::array();
        // The total is taken from the list and follows when a contact is added. The page
        // parameters of the request are not read: the "hydra:view" is always page 1, without a
        // link to a next page.
        return FakeReply::json(FakeJson{
            {"@context", "/mini-crm/api/contexts/Contact"},
            {"@id", "/mini-crm/api/contacts"},
            {"@type", "hydra:Collection"},
            {"hydra:totalItems", members.size()},
            {"hydra:member", members},
            {"hydra:view",
             {{"@id", "/mini-crm/api/contacts?itemsPerPage=50&page=1"}, {"@type", "hydra:PartialCollection"}}}});
    });
}

} // namespace merrow::test
