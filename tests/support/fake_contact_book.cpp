/*
 * Plays a company directory: employees with their contact directions, and the departments they
 * refer to by id. Both RPC methods share one handler shape that checks the key, then the project,
 * and builds the JSON anew for each accepted request. The department ids in the employee rows are
 * literals, while the departments compute theirs from `projectId`; the two meet for project 101,
 * where 101 * 10 + 1 = 1011.
 */
#include "support/fake_contact_book.h"

namespace merrow::test {

namespace {

FakeJson contact(const char *type, const char *direction)
{
    return FakeJson{{"type", type}, {"direction", direction}};
}

} // namespace

// The result is an object keyed by an id as text, not a list, and this key differs from the
// "staffId" inside the row. The rows differ on purpose in their optional parts, so keep that
// variety when editing them.
FakeJson FakeContactBook::employeesJson() const
{
    FakeJson employees = FakeJson::object();
    employees["17"] = {{"staffId", "10101"},
                       {"status", true},
                       {"fio", "Test Manager"},
                       {"email", "manager@example.com"},
                       {"veskId", nullptr},
                       {"extensionNumber", "201"},
                       {"directions",
                        {{"main", FakeJson::array({contact("sip", "201")})},
                         {"additional", FakeJson::array({contact("phone", "+380441230001")})}}},
                       {"departments", FakeJson::array({"1011"})}};
    employees["3"] = {
        {"staffId", "10102"},
        {"status", true},
        {"fio", "Iryna Bondar"},
        {"email", "iryna@alpha.example.com"},
        {"veskId", "vesk-202"},
        {"extensionNumber", "202"},
        {"directions", {{"main", FakeJson::array({contact("sip", "202")})}, {"additional", FakeJson::array()}}},
        {"departments", FakeJson::array({"1011", "1012"})}};
    // The one employee with a false status. "veskId" is absent here, where other rows have it as
    // null or as a text, and "main" holds two contacts.
    employees["42"] = {
        {"staffId", "10103"},
        {"status", false},
        {"fio", "Marek Nowak"},
        {"email", "marek@alpha.example.com"},
        {"extensionNumber", "203"},
        {"directions",
         {{"main", FakeJson::array({contact("sip", "203"), contact("outerSip", "marek@sip.alpha.example.com")})},
          {"additional", FakeJson::array({contact("phone", "+48601000203")})}}},
        {"departments", FakeJson::array({"1012"})}};
    // Covers a name beginning with a non-ASCII letter, a contact of type "unknown" and an employee
    // who belongs to no department.
    employees["8"] = {{"staffId", "10104"},
                      {"status", true},
                      {"fio", "Émile Durand"},
                      {"email", ""},
                      {"veskId", nullptr},
                      {"extensionNumber", "204"},
                      {"directions",
                       {{"main", FakeJson::array({contact("phone", "+33140000204")})},
                        {"additional", FakeJson::array({contact("unknown", "fax 0204")})}}},
                      {"departments", FakeJson::array()}};
    if (!demoPeerExtension.isEmpty()) {
        // Kept in a local variable because contact() takes a C string: the pointer from c_str() is
        // valid only while this string lives.
        const std::string extension = demoPeerExtension.toStdString();
        employees["5"] = {{"staffId", "10105"},
                          {"status", true},
                          {"fio", "Demo Colleague"},
                          {"email", "colleague@alpha.example.com"},
                          {"veskId", nullptr},
                          {"extensionNumber", extension},
                          {"directions",
                           {{"main", FakeJson::array({contact("sip", extension.c_str())})},
                            {"additional", FakeJson::array()}}},
                          {"departments", FakeJson::array({"1012"})}};
    }
    return employees;
}

FakeJson FakeContactBook::departmentsJson() const
{
    const std::string project = std::to_string(projectId);
    return FakeJson::array({
        {{"id", std::to_string(projectId * 10 + 1)},
         {"name", "Sales"},
         {"project_id", project},
         {"extension_number", "301"}},
        {{"id", std::to_string(projectId * 10 + 2)},
         {"name", "Support"},
         {"project_id", project},
         {"extension_number", "302"}},
    });
}

void scriptContactBook(FakeService &service, const FakeContactBook &book)
{
    // Makes the handler for either method; the flag picks the list. The returned lambda holds its
    // own copy of the book, since it is called long after `answer` is gone.
    const auto answer = [book](bool employees) {
        return [book, employees](const FakeRequest &request) {
            if (request.header("auth-key") != book.authKey.toUtf8())
                return FakeReply::error(-32001, QStringLiteral("Invalid auth key"));
            // A body that is no object is treated as one without parameters, because value()
            // throws on other JSON types. It then gets the null result below.
            const FakeJson params =
                request.json.is_object() ? request.json.value("params", FakeJson::object()) : FakeJson::object();
            // A missing project id, another project or the id sent as text all give a successful
            // reply whose result is null, not an empty list.
            if (!params.is_object() || params.value("projectId", FakeJson()) != book.projectId)
                return FakeReply::result(nullptr);
            return FakeReply::result(employees ? book.employeesJson() : book.departmentsJson());
        };
    };
    service.onRpc(QStringLiteral("getProjectStaffList"), answer(true), QStringLiteral("/qel-api-v3"));
    service.onRpc(QStringLiteral("getDepartments"), answer(false), QStringLiteral("/qel-api-v3"));
}

} // namespace merrow::test
