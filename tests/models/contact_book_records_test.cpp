// The contact book's records: strict readers, and the search and filters the views apply.
#include "models/contact_book/contact_book.h"
#include "support/read_case.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::contact_book;
using namespace merrow::test;

namespace {

// A complete employee, with all keys present and all values of the right type. Table cases break
// or change one aspect of it, so a reported error can be traced to that edit.
Json employeeJson()
{
    // Nested braces decide the JSON shape: a list of string-first pairs becomes an object, and one
    // more pair of braces around it makes a list holding that object. Dropping a brace under
    // "main" would turn the list into an object, and the complete case would fail.
    return Json{{"staffId", "10102"},
                {"status", true},
                {"fio", "Iryna Bondar"},
                {"email", "iryna@alpha.example.com"},
                {"veskId", "vesk-202"},
                {"extensionNumber", "202"},
                {"directions",
                 {{"main", {{{"type", "sip"}, {"direction", "202"}}}},
                  {"additional",
                   {{{"type", "outerSip"}, {"direction", "iryna@sip.example.com"}},
                    {{"type", "phone"}, {"direction", "+380441230202"}}}}}},
                {"departments", {"1011", "1012"}}};
}

// The department keys are in snake_case, unlike those of the employee, and the reader accepts only
// this form.
Json departmentJson()
{
    return Json{{"id", "1011"}, {"name", "Sales"}, {"project_id", "101"}, {"extension_number", "301"}};
}

using EmployeeCase = ReadCase<Employee>;
// An empty fixture: all input comes from the case parameter, so cases can run alone or in any
// order.
class EmployeeRead : public ::testing::TestWithParam<EmployeeCase> {};
TEST_P(EmployeeRead, Outcome)
{
    expectReadOutcome(employeeJson(), GetParam());
}

// This reader is strict: an absent key gives "missing", and null or another type gives
// "wrongType". The exception is veskId, where null and absence both mean no value, although a
// number there is still an error. An empty text or an empty list is valid, so callers cannot take
// presence for content.
const EmployeeCase employeeCases[] = {
    {"all_fields", [](Json &) {}, std::nullopt,
     [](const Employee &e) {
         EXPECT_EQ(e.staffId, "10102");
         // The JSON holds a boolean, not a word: true reads as online and false as offline. A 1 is
         // refused, not converted.
         EXPECT_EQ(e.status, EmployeeStatus::online);
         EXPECT_EQ(e.fio, "Iryna Bondar");
         EXPECT_EQ(e.email, "iryna@alpha.example.com");
         EXPECT_EQ(e.veskId, QStringLiteral("vesk-202"));
         EXPECT_EQ(e.extensionNumber, "202");
         // Stops here on a wrong size, because the next line reads the first element.
         ASSERT_EQ(e.directions.main.size(), 1u);
         EXPECT_EQ(e.directions.main[0], (Contact{ContactType::sip, "202"}));
         ASSERT_EQ(e.directions.additional.size(), 2u);
         EXPECT_EQ(e.directions.additional[0].type, ContactType::outerSip);
         EXPECT_EQ(e.directions.additional[1], (Contact{ContactType::phone, "+380441230202"}));
         // The ids keep the order of the JSON list.
         EXPECT_EQ(e.departments, QStringList({"1011", "1012"}));
         EXPECT_TRUE(e.hasMainContacts());
         EXPECT_TRUE(e.hasAdditionalContacts());
         // Only asks that some text comes back; which letters they are is left open here.
         EXPECT_FALSE(e.initials().isEmpty());
     }},
    {"the_empty_object", [](Json &j) { j = Json::object(); }, missing, {}},
    {"not_an_object", [](Json &j) { j = Json::array(); }, wrongType, {}},
    {"status_missing", [](Json &j) { j.erase("status"); }, missing, {}},
    {"status_a_number", [](Json &j) { j["status"] = 1; }, wrongType, {}},
    {"status_false_is_offline", [](Json &j) { j["status"] = false; }, std::nullopt,
     [](const Employee &e) { EXPECT_EQ(e.status, EmployeeStatus::offline); }},
    {"staffId_a_number", [](Json &j) { j["staffId"] = 10102; }, wrongType, {}},
    {"fio_null", [](Json &j) { j["fio"] = nullptr; }, wrongType, {}},
    {"email_missing", [](Json &j) { j.erase("email"); }, missing, {}},
    {"email_empty", [](Json &j) { j["email"] = ""; }, std::nullopt, [](const Employee &e) { EXPECT_EQ(e.email, ""); }},
    {"extensionNumber_a_number", [](Json &j) { j["extensionNumber"] = 202; }, wrongType, {}},
    {"veskId_null_is_none", [](Json &j) { j["veskId"] = nullptr; }, std::nullopt,
     [](const Employee &e) { EXPECT_EQ(e.veskId, std::nullopt); }},
    {"veskId_absent_is_none", [](Json &j) { j.erase("veskId"); }, std::nullopt,
     [](const Employee &e) { EXPECT_EQ(e.veskId, std::nullopt); }},
    {"veskId_a_number", [](Json &j) { j["veskId"] = 202; }, wrongType, {}},
    {"directions_missing", [](Json &j) { j.erase("directions"); }, missing, {}},
    {"directions_null", [](Json &j) { j["directions"] = nullptr; }, wrongType, {}},
    {"directions_a_list", [](Json &j) { j["directions"] = Json::array(); }, wrongType, {}},
    {"main_missing", [](Json &j) { j["directions"].erase("main"); }, missing, {}},
    {"additional_null", [](Json &j) { j["directions"]["additional"] = nullptr; }, wrongType, {}},
    {"a_direction_not_an_object", [](Json &j) { j["directions"]["main"] = {"202"}; }, wrongType, {}},
    {"direction_type_with_a_capital", [](Json &j) { j["directions"]["main"][0]["type"] = "Phone"; }, wrongType, {}},
    {"direction_type_unheard_of", [](Json &j) { j["directions"]["main"][0]["type"] = "fax"; }, wrongType, {}},
    {"direction_type_unknown_is_kept", [](Json &j) { j["directions"]["main"][0]["type"] = "unknown"; }, std::nullopt,
     [](const Employee &e) { EXPECT_EQ(e.directions.main[0].type, ContactType::unknown); }},
    {"direction_text_missing", [](Json &j) { j["directions"]["main"][0].erase("direction"); }, missing, {}},
    {"no_contacts",
     [](Json &j) {
         // Both lists must be present but may be empty, and the two has...Contacts queries then
         // answer false.
         j["directions"]["main"] = Json::array();
         j["directions"]["additional"] = Json::array();
     },
     std::nullopt,
     [](const Employee &e) {
         EXPECT_FALSE(e.hasMainContacts());
         EXPECT_FALSE(e.hasAdditionalContacts());
     }},
    {"departments_missing", [](Json &j) { j.erase("departments"); }, missing, {}},
    {"departments_null", [](Json &j) { j["departments"] = nullptr; }, wrongType, {}},
    {"departments_of_numbers", [](Json &j) { j["departments"] = {1011}; }, wrongType, {}},
    {"departments_empty", [](Json &j) { j["departments"] = Json::array(); }, std::nullopt,
     [](const Employee &e) { EXPECT_TRUE(e.departments.isEmpty()); }},
    {"unknown_keys_ignored",
     [](Json &j) {
         j["avatar"] = {{"url", "x"}};
     },
     std::nullopt, [](const Employee &e) { EXPECT_EQ(e.staffId, "10102"); }},
    {"non_ascii_and_long_texts_kept",
     [](Json &j) {
         j["fio"] = "Émile Дмитренко";
         // The domain part adds 12 characters to the 20000, giving the 20012 checked below.
         j["email"] = std::string(20000, 'e') + "@example.com";
     },
     std::nullopt,
     [](const Employee &e) {
         EXPECT_EQ(e.fio, QStringLiteral("Émile Дмитренко"));
         EXPECT_EQ(e.email.size(), 20012);
     }},
};
// The prefix "Table" can serve both suites of this file, since the suite name is part of the full
// test name.
INSTANTIATE_TEST_SUITE_P(Table, EmployeeRead, ::testing::ValuesIn(employeeCases), readCaseName<Employee>);

using DepartmentCase = ReadCase<contact_book::Department>;
class DepartmentRead : public ::testing::TestWithParam<DepartmentCase> {};
TEST_P(DepartmentRead, Outcome)
{
    expectReadOutcome(departmentJson(), GetParam());
}

// A shorter table than the one for employees, aimed at the keys peculiar to departments:
// project_id is required, and the id has to be text even though it looks like a number.
const DepartmentCase departmentCases[] = {
    {"all_fields", [](Json &) {}, std::nullopt,
     [](const contact_book::Department &d) {
         // The members are listed in declaration order: id, name, project id, extension number.
         // Swapping two of them in the type would still compile, as all four are texts, but would
         // fail here.
         EXPECT_EQ(d, (contact_book::Department{"1011", "Sales", "101", "301"}));
         EXPECT_FALSE(d.initials().isEmpty());
     }},
    {"the_empty_object", [](Json &j) { j = Json::object(); }, missing, {}},
    {"id_a_number", [](Json &j) { j["id"] = 1011; }, wrongType, {}},
    {"name_null", [](Json &j) { j["name"] = nullptr; }, wrongType, {}},
    {"project_id_missing", [](Json &j) { j.erase("project_id"); }, missing, {}},
    {"camel_case_keys_are_not_read",
     [](Json &j) {
         // The value is present under the camelCase spelling an employee uses, yet the outcome is
         // "missing": the reader does not try a second spelling.
         j.erase("extension_number");
         j["extensionNumber"] = "301";
     },
     missing,
     {}},
    {"unknown_keys_and_non_ascii",
     [](Json &j) {
         j["name"] = "Відділ продажів";
         j["color"] = "#fff";
     },
     std::nullopt, [](const contact_book::Department &d) { EXPECT_EQ(d.name, QStringLiteral("Відділ продажів")); }},
};
INSTANTIATE_TEST_SUITE_P(Table, DepartmentRead, ::testing::ValuesIn(departmentCases),
                         readCaseName<contact_book::Department>);

// The text form includes the type's name before the dot, so it is not the same as the bare word
// used in the JSON, such as "outerSip".
TEST(ContactBookEnums, TextForms)
{
    EXPECT_EQ(toString(ContactType::outerSip), "ContactType.outerSip");
    EXPECT_EQ(toString(ContactType::unknown), "ContactType.unknown");
    EXPECT_EQ(toString(EmployeeStatus::online), "EmployeeStatus.online");
}

// Four employees: online in Sales, online in both departments, offline in Support, online in none.
ContactBook sampleBook()
{
    // Sets only the fields that search and filters look at; the rest keep their defaults.
    const auto employee = [](const char *fio, const char *email, const char *ext, bool online,
                             QStringList departments) {
        Employee e;
        e.fio = fio;
        e.email = email;
        e.extensionNumber = ext;
        e.status = online ? EmployeeStatus::online : EmployeeStatus::offline;
        e.departments = std::move(departments);
        return e;
    };
    ContactBook book;
    // The extensions are chosen so that "12" occurs in 212 and 120 but not in 201 or 203. The
    // third e-mail has capitals to test folding of the stored text, and the fourth is empty, which
    // the log test has to allow for.
    book.employees = {employee("Test Manager", "manager@example.com", "201", true, {"1011"}),
                      employee("Iryna Bondar", "iryna@alpha.example.com", "212", true, {"1011", "1012"}),
                      employee("Marek Nowak", "MAREK@alpha.example.com", "203", false, {"1012"}),
                      employee("Émile Durand", "", "120", true, {})};
    book.departments = {{"1011", "Sales", "101", "301"}, {"1012", "Support Desk", "101", "312"}};
    return book;
}

// Reduces a result to its names, so that a failed comparison prints readable text and also checks
// the order.
QStringList names(const std::vector<Employee> &list)
{
    QStringList out;
    for (const Employee &e : list)
        out << e.fio;
    return out;
}

// The three filters must all hold for an employee to be kept, and the result keeps the order of
// the book. For example, "alpha" matches the e-mails of both Iryna Bondar and Marek Nowak, but
// with online only the offline Marek drops out.
TEST(ContactBookQueries, EmployeesBySearchOnlineAndDepartments)
{
    const ContactBook book = sampleBook();
    const struct {
        const char *name;
        // An empty set means no department filter. With several entries, one match is enough, and
        // the special entry "none" matches employees who have no department: {"none", "1012"}
        // gives the two people in 1012 and Émile Durand.
        std::set<QString> departments;
        bool onlyOnline;
        // Matched as a part of the name, e-mail or extension, without regard to case, also for
        // letters outside ASCII. An empty text lets everyone through.
        const char *search;
        QStringList expected;
    } cases[] = {
        {"no filter gives everyone in order",
         {},
         false,
         "",
         {"Test Manager", "Iryna Bondar", "Marek Nowak", "Émile Durand"}},
        {"search in capitals finds lower-case names", {}, false, "IRYNA", {"Iryna Bondar"}},
        {"search finds e-mails in any case", {}, false, "marek@", {"Marek Nowak"}},
        {"two digits find every extension holding them", {}, false, "12", {"Iryna Bondar", "Émile Durand"}},
        {"non-ASCII search", {}, false, "ÉMILE", {"Émile Durand"}},
        {"online only drops a matching offline employee", {}, true, "alpha", {"Iryna Bondar"}},
        {"online only", {}, true, "", {"Test Manager", "Iryna Bondar", "Émile Durand"}},
        {"none keeps those without a department", {"none"}, false, "", {"Émile Durand"}},
        {"none and a department", {"none", "1012"}, false, "", {"Iryna Bondar", "Marek Nowak", "Émile Durand"}},
        {"either of two departments", {"1011"}, false, "", {"Test Manager", "Iryna Bondar"}},
        {"an unknown department keeps no one", {"9999"}, false, "", {}},
        {"all three together", {"1012"}, true, "bondar", {"Iryna Bondar"}},
        {"no match", {}, false, "zzz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(book.getEmployees(c.departments, c.onlyOnline, c.search)), c.expected);
    }
    // Compares with a freshly built book, so a query that sorted or filtered the stored list in
    // place would be noticed.
    EXPECT_EQ(book, sampleBook()) << "the book itself is never changed";
}

// The search text may match the name in any case or a part of the extension number; no argument
// and an empty text both return every department.
TEST(ContactBookQueries, DepartmentsByNameOrNumber)
{
    const ContactBook book = sampleBook();
    const auto ids = [](const std::vector<contact_book::Department> &list) {
        QStringList out;
        for (const contact_book::Department &d : list)
            out << d.id;
        return out;
    };
    EXPECT_EQ(ids(book.getDepartment()), QStringList({"1011", "1012"}));
    EXPECT_EQ(ids(book.getDepartment("")), QStringList({"1011", "1012"}));
    EXPECT_EQ(ids(book.getDepartment("DESK")), QStringList({"1012"}));
    // Found in 312 but not in 301, so only the second department remains; the single digit 3 on
    // the next line occurs in both.
    EXPECT_EQ(ids(book.getDepartment("31")), QStringList({"1012"}));
    EXPECT_EQ(ids(book.getDepartment("3")), QStringList({"1011", "1012"}));
    EXPECT_TRUE(book.getDepartment("marketing").empty());
}

// The summary is meant for logs, so it may give sizes but no names or e-mail addresses.
TEST(ContactBookQueries, LogTextHoldsCountsOnly)
{
    const ContactBook book = sampleBook();
    const QString text = book.logText();
    EXPECT_EQ(text, "ContactBook(employees: 4, departments: 2, clients: 0)");
    for (const Employee &e : book.employees) {
        EXPECT_FALSE(text.contains(e.fio));
        // The test for an empty e-mail is needed because QString::contains returns true for an
        // empty text, which would make the employee without an address fail.
        EXPECT_FALSE(!e.email.isEmpty() && text.contains(e.email));
    }
}

} // namespace
