/*
 * Checks how contact book clients are built from JSON, together with their nested contact
 * directions and organizations. Small builders produce a complete client, each parameterised case
 * edits a new copy of it, and the shared read helper compares the outcome with an expected error
 * kind or a check on the record. Separate tests then read the nested lists on their own, to pin
 * down grouping, order and type names. The last test fixes the values of an empty result page.
 */
#include "models/contact_book/client.h"
#include "models/contact_book/clients_data.h"
#include "support/read_case.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace merrow;
using Kind = JsonReadError::Kind;

namespace {

// Builds one contact direction. The id also goes into the @id path, so id 4 gives
// /api/contact_directions/4. Since type and value can only be text here, a case that needs another
// JSON type must patch the result.
Json directionJson(const char *type, int id, const char *value)
{
    return Json{{"@type", "ContactDirection"},
                {"contact", "/api/contacts/7"},
                {"@id", "/api/contact_directions/" + std::to_string(id)},
                {"id", id},
                {"type", type},
                {"name", "work"},
                {"value", value},
                {"deleted", false}};
}

// A complete organization with id 3. Its externalId and origin may be null or absent, while name
// and projectId are required.
Json organizationJson()
{
    return Json::parse(R"({"@type":"Organization","@id":"/api/organizations/3","id":3,"projectId":101,
        "name":"Nordlicht GmbH","deleted":false,"externalId":"ext-3","origin":"crm"})");
}

// A complete client as the starting point for the cases. Two optional links and ids, leadLink and
// leadId, are null on purpose, so that even the unedited client exercises null handling.
Json clientJson()
{
    Json json = Json::parse(R"({"@id":"/api/contacts/7","@type":"Contact","id":7,"projectId":101,
        "fullName":"Ірина Коваль","contactLink":"https://crm.example.com/contact/7","leadLink":null,
        "dealLink":"https://crm.example.com/deal/9","responsible":"Test Manager","externalId":"e-7",
        "leadId":null,"staffId":"10101","googleClientId":"GA1.2.3","origin":"site","syncedAt":"2026-01-14T09:00:00+00:00",
        "deleted":false})");
    // The nested lists are added after parsing so that they come from the same builders the other
    // tests use. The cases rely on the positions: phone is at index 0 and email at index 1.
    json["contactDirections"] =
        Json::array({directionJson("phone", 1, "+380 44 123 45 67"), directionJson("email", 2, "iryna@example.com")});
    json["organizations"] = Json::array({organizationJson()});
    return json;
}

using ClientCase = test::ReadCase<Client>;
// One run per ClientCase: a name, an edit, the expected error kind or nullopt, and a check on the
// client.
class ClientReading : public ::testing::TestWithParam<ClientCase> {};

// The client is rebuilt for each case, because the edits modify the JSON in place.
TEST_P(ClientReading, ReadsOrFails)
{
    test::expectReadOutcome(clientJson(), GetParam());
}

// ASCII only, so each byte becomes one QString character and the size after reading must again be
// 100000.
const std::string longText(100000, 'x');

// A null or absent optional text reads as no value, but one of the wrong type is an error, as
// staffId given as a number shows. Required keys fail as missing when absent and as wrongType when
// null. Errors in a nested direction or organization fail the whole client.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientReading,
    ::testing::Values(
        ClientCase{"Complete", [](Json &) {}, std::nullopt,
                   [](const Client &c) {
                       EXPECT_EQ(c.atId, "/api/contacts/7");
                       EXPECT_EQ(c.atType, "Contact");
                       EXPECT_EQ(c.id, 7);
                       EXPECT_EQ(c.projectId, 101);
                       EXPECT_EQ(c.fullName, QString::fromUtf8("Ірина Коваль"));
                       EXPECT_EQ(c.dealLink, QStringLiteral("https://crm.example.com/deal/9"));
                       EXPECT_EQ(c.googleClientId, QStringLiteral("GA1.2.3"));
                       // leadId is null in the JSON, which must give an empty optional and not an
                       // empty text.
                       EXPECT_FALSE(c.leadId);
                       EXPECT_FALSE(c.deleted);
                       // ASSERT instead of EXPECT, because the next lines index into the vector;
                       // with no element, carrying on would read past its end.
                       ASSERT_EQ(c.contactDirections.phone.size(), 1u);
                       EXPECT_EQ(c.contactDirections.phone[0].value, "+380 44 123 45 67");
                       EXPECT_EQ(c.contactDirections.phone[0].type, crm::ContactType::phone);
                       ASSERT_EQ(c.contactDirections.email.size(), 1u);
                       EXPECT_TRUE(c.contactDirections.messenger.empty());
                       ASSERT_EQ(c.organizations.organizations.size(), 1u);
                       EXPECT_EQ(c.organizations.organizations[0].name, "Nordlicht GmbH");
                   }},
        ClientCase{"EmptyObject", [](Json &j) { j = Json::object(); }, Kind::missing, {}},
        ClientCase{"NotAnObject", [](Json &j) { j = Json::array(); }, Kind::wrongType, {}},
        ClientCase{"LeadLinkNull", [](Json &j) { j["leadLink"] = nullptr; }, std::nullopt,
                   [](const Client &c) { EXPECT_FALSE(c.leadLink); }},
        ClientCase{"LeadLinkAbsent", [](Json &j) { j.erase("leadLink"); }, std::nullopt,
                   [](const Client &c) { EXPECT_FALSE(c.leadLink); }},
        ClientCase{"EveryOptionalTextAbsent",
                   [](Json &j) {
                       // Removes all ten optional texts together, so the read succeeds only if
                       // none of them is needed. The check then samples three of them.
                       for (const char *key : {"contactLink", "leadLink", "dealLink", "responsible", "externalId",
                                               "leadId", "staffId", "googleClientId", "origin", "syncedAt"})
                           j.erase(key);
                   },
                   std::nullopt,
                   [](const Client &c) {
                       EXPECT_FALSE(c.contactLink);
                       EXPECT_FALSE(c.dealLink);
                       EXPECT_FALSE(c.syncedAt);
                   }},
        ClientCase{"OptionalTextNumber", [](Json &j) { j["staffId"] = 10101; }, Kind::wrongType, {}},
        ClientCase{"FullNameNull", [](Json &j) { j["fullName"] = nullptr; }, Kind::wrongType, {}},
        ClientCase{"FullNameMissing", [](Json &j) { j.erase("fullName"); }, Kind::missing, {}},
        ClientCase{"AtIdMissing", [](Json &j) { j.erase("@id"); }, Kind::missing, {}},
        ClientCase{"IdText", [](Json &j) { j["id"] = "7"; }, Kind::wrongType, {}},
        ClientCase{"IdDecimal", [](Json &j) { j["id"] = 7.5; }, Kind::wrongType, {}},
        ClientCase{"ProjectIdMissing", [](Json &j) { j.erase("projectId"); }, Kind::missing, {}},
        ClientCase{"DeletedMissing", [](Json &j) { j.erase("deleted"); }, Kind::missing, {}},
        ClientCase{"DeletedNumber", [](Json &j) { j["deleted"] = 0; }, Kind::wrongType, {}},
        ClientCase{"DirectionsObject", [](Json &j) { j["contactDirections"] = Json::object(); }, Kind::wrongType, {}},
        ClientCase{"DirectionsMissing", [](Json &j) { j.erase("contactDirections"); }, Kind::missing, {}},
        ClientCase{"OrganizationsNull", [](Json &j) { j["organizations"] = nullptr; }, Kind::wrongType, {}},
        ClientCase{"ExtraKeys",
                   [](Json &j) {
                       // An unknown key with an object as its value must be ignored.
                       j["rating"] = {{"stars", 5}};
                   },
                   std::nullopt, [](const Client &c) { EXPECT_EQ(c.id, 7); }},
        ClientCase{"VeryLongName", [](Json &j) { j["fullName"] = longText; }, std::nullopt,
                   [](const Client &c) { EXPECT_EQ(c.fullName.size(), 100000); }},
        ClientCase{"DirectionTypeCapitalised",
                   [](Json &j) { j["contactDirections"] = Json::array({directionJson("Phone", 4, "204")}); },
                   std::nullopt,
                   [](const Client &c) {
                       // "Phone" with a capital has to land in the phone list with the ordinary
                       // phone type: reading a direction ignores the case of its type.
                       ASSERT_EQ(c.contactDirections.phone.size(), 1u);
                       EXPECT_EQ(c.contactDirections.phone[0].type, crm::ContactType::phone);
                   }},
        ClientCase{"DirectionTypeUpperCase",
                   [](Json &j) { j["contactDirections"] = Json::array({directionJson("MESSENGER", 4, "@iryna")}); },
                   std::nullopt, [](const Client &c) { EXPECT_EQ(c.contactDirections.messenger.size(), 1u); }},
        ClientCase{
            "DirectionOfUnknownTypeDroppedUnread",
            [](Json &j) {
                // The first element has nothing but a type. It would fail as missing if its other
                // fields were read, so success shows that the type is looked at first and an
                // unknown direction is dropped before the rest. A name such as "fax" is different:
                // it is rejected, not dropped.
                j["contactDirections"] = Json::array({Json{{"type", "unknown"}}, directionJson("email", 5, "a@b.c")});
            },
            std::nullopt,
            [](const Client &c) {
                EXPECT_TRUE(c.contactDirections.phone.empty());
                EXPECT_EQ(c.contactDirections.email.size(), 1u);
                EXPECT_TRUE(c.contactDirections.messenger.empty());
            }},
        ClientCase{"DirectionTypeOutsideTheFour",
                   [](Json &j) { j["contactDirections"] = Json::array({directionJson("fax", 6, "1")}); },
                   Kind::wrongType,
                   {}},
        ClientCase{
            "DirectionTypeNumber",
            [](Json &j) {
                // Starts from a valid direction and then overwrites the type, as directionJson()
                // accepts only text for it.
                j["contactDirections"] = Json::array({directionJson("phone", 6, "1")});
                j["contactDirections"][0]["type"] = 1;
            },
            Kind::wrongType,
            {}},
        ClientCase{"DirectionNotAnObject",
                   [](Json &j) { j["contactDirections"] = Json::array({"phone"}); },
                   Kind::wrongType,
                   {}},
        ClientCase{"DirectionWithoutValue",
                   [](Json &j) { j["contactDirections"][0].erase("value"); },
                   Kind::missing,
                   {}},
        ClientCase{"DirectionDeletedText",
                   [](Json &j) { j["contactDirections"][1]["deleted"] = "no"; },
                   Kind::wrongType,
                   {}},
        ClientCase{"OrganizationExternalIdNumber",
                   [](Json &j) { j["organizations"][0]["externalId"] = 3; },
                   Kind::wrongType,
                   {}},
        ClientCase{"OrganizationExternalIdAndOriginNull",
                   [](Json &j) {
                       // The organization's two optional texts are set to null; a number in
                       // externalId, by contrast, fails in the case above.
                       j["organizations"][0]["externalId"] = nullptr;
                       j["organizations"][0]["origin"] = nullptr;
                   },
                   std::nullopt, [](const Client &c) { EXPECT_EQ(c.organizations.organizations[0].id, 3); }},
        ClientCase{"OrganizationWithoutExternalIdOrOrigin",
                   [](Json &j) {
                       // The same two keys removed altogether, which must be accepted just like
                       // null.
                       j["organizations"][0].erase("externalId");
                       j["organizations"][0].erase("origin");
                   },
                   std::nullopt, [](const Client &c) { EXPECT_EQ(c.organizations.organizations.size(), 1u); }},
        ClientCase{"OrganizationNameNull",
                   [](Json &j) { j["organizations"][0]["name"] = nullptr; },
                   Kind::wrongType,
                   {}},
        ClientCase{"OrganizationProjectIdMissing",
                   [](Json &j) { j["organizations"][0].erase("projectId"); },
                   Kind::missing,
                   {}}),
    test::readCaseName<Client>);

// The mixed list is split into one list per kind, and each keeps the order of the input. The
// phones at ids 1, 4 and 7 become p1, p2, p3, with the capitalised "Phone" in its place between
// the others, and u1 turns up in none of the three lists.
TEST(CrmContacts, KeepTheOrderWithinEachKind)
{
    const Json list = Json::array({directionJson("phone", 1, "p1"), directionJson("email", 2, "e1"),
                                   directionJson("messenger", 3, "m1"), directionJson("Phone", 4, "p2"),
                                   directionJson("unknown", 5, "u1"), directionJson("email", 6, "e2"),
                                   directionJson("phone", 7, "p3")});
    const crm::Contacts contacts = crm::Contacts::fromJson(list);
    // Collects the values alone, so each comparison covers both the members of a list and their
    // order.
    const auto values = [](const std::vector<crm::Contact> &items) {
        QStringList out;
        for (const crm::Contact &c : items)
            out << c.value;
        return out;
    };
    EXPECT_EQ(values(contacts.phone), (QStringList{"p1", "p2", "p3"}));
    EXPECT_EQ(values(contacts.email), (QStringList{"e1", "e2"}));
    EXPECT_EQ(values(contacts.messenger), (QStringList{"m1"}));
}

// The name lookup is stricter than the reader: it knows lower-case names only and answers nullopt
// for the rest. The text form carries the prefix "ContactType.", so it cannot be fed back into the
// lookup.
TEST(CrmContacts, ContactTypeNamesAndTextForms)
{
    EXPECT_EQ(crm::contactTypeFromName("email"), crm::ContactType::email);
    EXPECT_EQ(crm::contactTypeFromName("Email"), std::nullopt); // callers lower-case first
    EXPECT_EQ(crm::toString(crm::ContactType::messenger), "ContactType.messenger");
    EXPECT_EQ(crm::toString(crm::ContactType::unknown), "ContactType.unknown");
}

// Organizations are kept in input order without any filtering. The second one is a copy with a new
// id and name, enough to tell the two apart.
TEST(CrmOrganizations, ReadEveryElementInOrder)
{
    Json second = organizationJson();
    second["id"] = 4;
    second["name"] = "Zorya LLC";
    const Organizations read = Organizations::fromJson(Json::array({organizationJson(), second}));
    ASSERT_EQ(read.organizations.size(), 2u);
    EXPECT_EQ(read.organizations[0].name, "Nordlicht GmbH");
    EXPECT_EQ(read.organizations[1].name, "Zorya LLC");
    EXPECT_EQ(read.organizations[1].id, 4);
    // An empty list is valid and gives no organizations, whereas an object in place of the list is
    // an error.
    EXPECT_TRUE(Organizations::fromJson(Json::array()).organizations.empty());
    EXPECT_THROW(Organizations::fromJson(Json::object()), JsonReadError);
}

// A default ClientsData stands for "nothing found": no clients and a total of 0, but page numbers
// starting at 1. As page and nextPage are equal, there is no further page to move on to.
TEST(ClientsDataRecord, DefaultIsThePageForNoData)
{
    const ClientsData none;
    EXPECT_TRUE(none.clients.empty());
    EXPECT_EQ(none.totalItems, 0);
    EXPECT_EQ(none.page, 1);
    EXPECT_EQ(none.nextPage, 1);
}

} // namespace
