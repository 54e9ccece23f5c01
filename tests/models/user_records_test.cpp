/*
 * Covers how signed-in accounts and users are read from and written to JSON. accountJson() gives
 * the account keys and userJson() lays the user's own keys over them in one flat object, which the
 * reading cases then alter one at a time. An Account carries a settings document, which its own
 * JSON leaves out, while a User read from JSON or built from an account has none. Writing is
 * checked as exact text, reading by comparing records.
 */
#include "models/settings/settings.h"
#include "models/user.h"
#include "support/read_case.h"

#include <gtest/gtest.h>

#include <functional>

using namespace merrow;

namespace {

Json accountJson()
{
    return Json::parse(R"({"id":12,"kongAuthKey":"kong","employeeFio":"Olena Shevchenko","veskId":"v-1",
        "extensionNumber":"204","staffId":31,"userId":41,"server":"s1","registrationServer":"sip.example.test",
        "host":"acme.example.test","departments":[{"id":5,"name":"Sales"}],"sipForQel":["agent204"],
        "apiToken":"api-token","crmIntegrationExists":true})");
}

Json userJson()
{
    Json json = Json::parse(R"({"appStatus":2,"username":"olena@example.test","password":"pass word",
        "qelPassword":"sip-secret","qelSip":"agent204","dndUntil":"2026-03-01T10:15:00.000",
        "miniCrmAccess":{"token":"crm-token","expired":"2026-03-01 11:15:00"}})");
    // The account needs a name of its own because items() refers to the object it iterates; called
    // on a temporary, it could be left pointing at a destroyed object. The contains check lets a
    // key already set by the user part win over the account's.
    const Json account = accountJson();
    for (const auto &item : account.items())
        if (!json.contains(item.key()))
            json[item.key()] = item.value();
    return json;
}

} // namespace

TEST(AccountRecord, WritesKeysInOrderWithoutItsSettings)
{
    // The reply text doubles as the expected output, so its key order matters: reordering
    // accountJson() breaks this test. It has no settings key, which is why the account ends up
    // with the defaults, and the equal dump shows that they are not written.
    Account account = Account::fromJson(accountJson());
    EXPECT_EQ(account.toJson().dump(), accountJson().dump());
    ASSERT_TRUE(account.settings);
    EXPECT_EQ(*account.settings, Settings::defaultState());
}

TEST(AccountRecord, ReadsTheSignInReplysSettingsDocument)
{
    Settings own = Settings::defaultState();
    // The default language is en, so pl shows that the document was really decoded and not
    // replaced by the defaults.
    own.applicationSettings.lang = QStringLiteral("pl");
    Json json = accountJson();
    json["settings"] = own.toBase64().toStdString();
    EXPECT_EQ(*Account::fromJson(json).settings, own);

    // Text that can't be decoded, a number and null all give the defaults without an error, unlike
    // the account's strict fields such as id.
    for (Json unreadable : {Json("garbage"), Json(42), Json(nullptr)}) {
        json["settings"] = unreadable;
        EXPECT_EQ(*Account::fromJson(json).settings, Settings::defaultState()) << unreadable.dump();
    }
}

using AccountCase = test::ReadCase<User>;

class UserReading : public ::testing::TestWithParam<AccountCase> {};

TEST_P(UserReading, ReadsOrFails)
{
    test::expectReadOutcome(userJson(), GetParam());
}

using Kind = JsonReadError::Kind;

// A missing or null status means online and a missing or null CRM flag means false, but a value of
// the wrong type is still an error and not a reason to use the default. The status must be a
// number up to 3, which is dnd; 4 and -1 are refused. Integer fields are strict as well: the id
// 12.0 is refused even though its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserReading,
    ::testing::Values(
        AccountCase{"StatusMissing", [](Json &j) { j.erase("appStatus"); }, std::nullopt,
                    [](const User &u) { EXPECT_EQ(u.appStatus, AppStatus::online); }},
        AccountCase{"StatusNull", [](Json &j) { j["appStatus"] = nullptr; }, std::nullopt,
                    [](const User &u) { EXPECT_EQ(u.appStatus, AppStatus::online); }},
        AccountCase{"StatusDnd", [](Json &j) { j["appStatus"] = 3; }, std::nullopt,
                    [](const User &u) { EXPECT_EQ(u.appStatus, AppStatus::dnd); }},
        AccountCase{"StatusOutOfRange", [](Json &j) { j["appStatus"] = 4; }, Kind::wrongType, {}},
        AccountCase{"StatusNegative", [](Json &j) { j["appStatus"] = -1; }, Kind::wrongType, {}},
        AccountCase{"StatusText", [](Json &j) { j["appStatus"] = "online"; }, Kind::wrongType, {}},
        AccountCase{"NumericSipLogins", [](Json &j) { j["sipForQel"] = Json::parse("[101, 102, \"x7\"]"); },
                    std::nullopt,
                    [](const User &u) {
                        // Numeric logins become text, so 101 reads as "101", and the order of a
                        // mixed list is kept. A boolean entry is refused.
                        EXPECT_EQ(u.sipForQel,
                                  (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("x7")}));
                    }},
        AccountCase{"SipLoginNotText", [](Json &j) { j["sipForQel"] = Json::parse("[true]"); }, Kind::wrongType, {}},
        AccountCase{"SipLoginsMissing", [](Json &j) { j.erase("sipForQel"); }, Kind::missing, {}},
        AccountCase{"CrmFlagMissing", [](Json &j) { j.erase("crmIntegrationExists"); }, std::nullopt,
                    [](const User &u) { EXPECT_FALSE(u.crmIntegrationExists); }},
        AccountCase{"CrmFlagNull", [](Json &j) { j["crmIntegrationExists"] = nullptr; }, std::nullopt,
                    [](const User &u) { EXPECT_FALSE(u.crmIntegrationExists); }},
        AccountCase{"CrmFlagText", [](Json &j) { j["crmIntegrationExists"] = "yes"; }, Kind::wrongType, {}},
        AccountCase{"OptionalTextsAbsent",
                    [](Json &j) {
                        // One text is removed and the other set to null, since both must read as
                        // no value.
                        j.erase("veskId");
                        j["apiToken"] = nullptr;
                    },
                    std::nullopt,
                    [](const User &u) {
                        EXPECT_FALSE(u.veskId);
                        EXPECT_FALSE(u.apiToken);
                    }},
        AccountCase{"VeskIdNumber", [](Json &j) { j["veskId"] = 5; }, Kind::wrongType, {}},
        AccountCase{"IdAsText", [](Json &j) { j["id"] = "12"; }, Kind::wrongType, {}},
        AccountCase{"IdAsDecimal", [](Json &j) { j["id"] = 12.0; }, Kind::wrongType, {}},
        AccountCase{"HostMissing", [](Json &j) { j.erase("host"); }, Kind::missing, {}},
        AccountCase{"DepartmentWithoutName", [](Json &j) { j["departments"][0].erase("name"); }, Kind::missing, {}},
        AccountCase{"PasswordMissing", [](Json &j) { j.erase("password"); }, Kind::missing, {}},
        AccountCase{"DndUntilAbsent", [](Json &j) { j.erase("dndUntil"); }, std::nullopt,
                    [](const User &u) { EXPECT_FALSE(u.dndUntil); }},
        AccountCase{"DndUntilRead", [](Json &) {}, std::nullopt,
                    [](const User &u) {
                        // The case changes nothing, so this is the untouched sample. Its text has
                        // no time zone offset, so it is compared with a QDateTime in local time.
                        // The expiry of miniCrmAccess, by contrast, stays plain text.
                        EXPECT_EQ(u.dndUntil, QDateTime(QDate(2026, 3, 1), QTime(10, 15)));
                        EXPECT_EQ(u.miniCrmAccess,
                                  (MiniCrmAccess{QStringLiteral("crm-token"), QStringLiteral("2026-03-01 11:15:00")}));
                        EXPECT_FALSE(u.settings);
                    }},
        AccountCase{"DndUntilNotADate", [](Json &j) { j["dndUntil"] = "tomorrow"; }, Kind::wrongType, {}},
        AccountCase{"MiniCrmAccessNull", [](Json &j) { j["miniCrmAccess"] = nullptr; }, std::nullopt,
                    [](const User &u) { EXPECT_FALSE(u.miniCrmAccess); }},
        AccountCase{"MiniCrmAccessWithoutToken",
                    [](Json &j) { j["miniCrmAccess"].erase("token"); },
                    Kind::missing,
                    {}}),
    test::readCaseName<User>);

TEST(UserRecord, WritesUserKeysFirstThenTheAccountsAndRoundTrips)
{
    const User user = User::fromJson(userJson());
    // Output follows the record's order and not the input's: expired comes before token here,
    // though userJson() has them the other way round. The API token and CRM flag move up among the
    // user's own keys and are not repeated in the account part, as a second copy would make the
    // object ambiguous.
    EXPECT_EQ(
        user.toJson().dump(),
        R"({"appStatus":2,"username":"olena@example.test","password":"pass word","qelPassword":"sip-secret",)"
        R"("qelSip":"agent204","apiToken":"api-token","crmIntegrationExists":true,)"
        R"("dndUntil":"2026-03-01T10:15:00.000","miniCrmAccess":{"expired":"2026-03-01 11:15:00","token":"crm-token"},)"
        R"("id":12,"kongAuthKey":"kong","employeeFio":"Olena Shevchenko","veskId":"v-1","extensionNumber":"204",)"
        R"("staffId":31,"userId":41,"server":"s1","registrationServer":"sip.example.test","host":"acme.example.test",)"
        R"("departments":[{"id":5,"name":"Sales"}],"sipForQel":["agent204"]})");
    EXPECT_EQ(User::fromJson(Json::parse(user.toJson().dump())), user);

    // Clears three optional values to show that an empty one survives a round trip. Only the
    // record read back is compared, so the test doesn't fix whether an empty value is written as
    // null or left out.
    User bare = user;
    bare.dndUntil.reset();
    bare.miniCrmAccess.reset();
    bare.veskId.reset();
    EXPECT_EQ(User::fromJson(Json::parse(bare.toJson().dump())), bare);
}

TEST(UserRecord, FromAccountTakesTokenAndCrmFlagFromTheArguments)
{
    Account account = Account::fromJson(accountJson());
    // The account holds "api-token" and true, so the different arguments show which source wins.
    // The account also has a settings document, which the user must not take over. The named
    // initializers have to stay in the order in which the fields are declared.
    const User user = User::fromAccount(account,
                                        {.appStatus = AppStatus::dnd1h,
                                         .username = QStringLiteral("login"),
                                         .password = QStringLiteral("pw"),
                                         .qelPassword = QStringLiteral("sip-pw"),
                                         .qelSip = QStringLiteral("agent204"),
                                         .apiToken = QStringLiteral("other-token"),
                                         .crmIntegrationExists = false});
    EXPECT_EQ(user.apiToken, QStringLiteral("other-token"));
    EXPECT_FALSE(user.crmIntegrationExists);
    EXPECT_FALSE(user.settings);
    EXPECT_EQ(user.kongAuthKey, account.kongAuthKey);
    EXPECT_EQ(user.departments, account.departments);
    EXPECT_EQ(user.appStatus, AppStatus::dnd1h);
}

// The four names match the accepted status numbers 0 to 3. A further status would need a line here
// and a new limit in the StatusOutOfRange case.
TEST(AppStatusText, NamesEveryStatus)
{
    EXPECT_EQ(appStatusText(AppStatus::online), QStringLiteral("Online"));
    EXPECT_EQ(appStatusText(AppStatus::dnd1h), QStringLiteral("Do not disturb 1h"));
    EXPECT_EQ(appStatusText(AppStatus::dnd1d), QStringLiteral("Do not disturb all day"));
    EXPECT_EQ(appStatusText(AppStatus::dnd), QStringLiteral("Do not disturb"));
}
