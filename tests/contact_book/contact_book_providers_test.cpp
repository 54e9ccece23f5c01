// "getProjectStaffList" and "getDepartments" against the fake service.
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "support/directory_fixture.h"
#include "support/fake_contact_book.h"

using namespace merrow;
using namespace merrow::contact_book;
using namespace merrow::test;

namespace {

// The constructor scripts good replies from `book`, so a test that needs another outcome calls
// onRpc afterwards for the same method and path. `book` also supplies the well-formed JSON that
// the failure cases copy and spoil.
class ContactBookProviders : public DirectoryFixture {
protected:
    ContactBookProviders() { scriptContactBook(fake, book); }
    FakeContactBook book;
};

TEST_F(ContactBookProviders, BothMethodsSendTheRequestOfTheService)
{
    auto employees = newProvider<EmployeesAPIDataProvider>();
    auto departments = newProvider<DepartmentsDataProvider>();
    // get() finishes the departments call before the employees call starts. That fixes the
    // positions used below: requests()[0] is getDepartments and requests()[1] is
    // getProjectStaffList.
    startTask(departments->getDepartmentsList(101, "101-201", "kong-101")).get();
    startTask(employees->getEmployeesList(101, "101-201", "kong-101")).get();
    ASSERT_EQ(fake.requests().size(), 2u);
    // std::pair decays both literals to const char *, so the two elements share one type although
    // the names differ in length; the braced list would not deduce otherwise.
    for (const auto &[request, method] :
         {std::pair{fake.requests()[0], "getDepartments"}, std::pair{fake.requests()[1], "getProjectStaffList"}}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(request.path, "/qel-api-v3");
        EXPECT_EQ(request.header("auth-key"), "kong-101");
        const Json expected{{"jsonrpc", "2.0"},
                            {"id", "555"},
                            {"method", method},
                            {"params", {{"projectId", 101}, {"sip", "101-201"}}}};
        EXPECT_EQ(request.json, expected);
        // dump() without an argument writes compact JSON, so comparing the bytes also pins the
        // absence of spaces in the body.
        EXPECT_EQ(request.body, QByteArray::fromStdString(expected.dump())) << "keys in the service's order";
        EXPECT_TRUE(request.json["id"].is_string()) << "the id is the text \"555\"";
        // nlohmann JSON treats 101 and 101.0 as equal, so the comparison of values alone would
        // accept a floating-point projectId; this check asks for the integer type.
        EXPECT_TRUE(request.json["params"]["projectId"].is_number_integer());
    }
}

TEST_F(ContactBookProviders, EmployeesAndDepartmentsKeepTheServerOrder)
{
    auto employees = newProvider<EmployeesAPIDataProvider>();
    auto departments = newProvider<DepartmentsDataProvider>();
    const auto people = startTask(employees->getEmployeesList(101, "101-201", "kong-101")).get();
    const auto groups = startTask(departments->getDepartmentsList(101, "101-201", "kong-101")).get();
    // Keys "17", "3", "42", "8" as sent; sorted keys would give another order.
    QStringList order;
    for (const Employee &e : people)
        order << e.staffId;
    EXPECT_EQ(order, QStringList({"10101", "10102", "10103", "10104"}));
    // people[3] is the entry sent under key "8". Its accented first letter checks that text
    // outside ASCII is decoded correctly.
    EXPECT_EQ(people[3].fio, QStringLiteral("Émile Durand"));
    EXPECT_EQ(people[2].veskId, std::nullopt) << "an absent veskId";
    ASSERT_EQ(groups.size(), 2u);
    // The parentheses around the braced value stop the preprocessor from splitting it at its
    // commas into extra macro arguments.
    EXPECT_EQ(groups[0], (contact_book::Department{"1011", "Sales", "101", "301"}));
    EXPECT_EQ(groups[1].name, "Support");
}

TEST_F(ContactBookProviders, TheAuthKeyHeaderIsSentOnceWithTheLatestKey)
{
    // This reply replaces the scripted one, which refuses an unknown key, so the second call with
    // "other-key" can finish too. A null result reads as an empty list, which is enough where just
    // the requests are examined.
    fake.onRpc("getProjectStaffList", FakeReply::result(nullptr), "/qel-api-v3");
    auto employees = newProvider<EmployeesAPIDataProvider>();
    // Both calls go through the same provider on purpose: a header left from the first call could
    // then show up in the second.
    startTask(employees->getEmployeesList(101, "101-201", "kong-101")).get();
    startTask(employees->getEmployeesList(101, "101-201", "other-key")).get();
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[1].headerCount("auth-key"), 1) << "replaced, not added twice";
    EXPECT_EQ(fake.requests()[1].header("auth-key"), "other-key");
}

TEST_F(ContactBookProviders, RepliesAndTheirOutcomes)
{
    // Each spoiled value starts as a fresh copy of the good JSON and differs in one place, so a
    // failure can come from that change alone.
    Json badEmployee = book.employeesJson();
    badEmployee["3"]["directions"]["main"][0]["type"] = "Phone";
    Json noStatus = book.employeesJson();
    noStatus["42"].erase("status");
    Json badDepartment = book.departmentsJson();
    // The id is a number here where the service sends text such as "1011". One such entry fails
    // the whole list, although the other department is well formed.
    badDepartment[1]["id"] = 1012;
    // A row scripts both methods and holds one failure text for both, so the two providers must
    // report the same message. The counts matter just when `failure` is nullptr.
    const struct {
        const char *name;
        FakeReply employees;
        FakeReply departments;
        int employeeCount;   // when read
        int departmentCount; // when read
        const char *failure; // nullptr: both are read
    } cases[] = {
        {"null result is nobody", FakeReply::result(nullptr), FakeReply::result(nullptr), 0, 0, nullptr},
        {"empty results", FakeReply::result(Json::object()), FakeReply::result(Json::array()), 0, 0, nullptr},
        {"an error reply gives the server's message", FakeReply::error(-32000, "Project is blocked"),
         FakeReply::error(-32000, "Project is blocked"), 0, 0, "Project is blocked"},
        {"a direction type with a capital fails the list", FakeReply::result(badEmployee),
         FakeReply::result(badDepartment), 0, 0, "Unable to process the data"},
        {"a missing status fails the list", FakeReply::result(noStatus),
         FakeReply::result(Json::array({Json{{"id", "1"}}})), 0, 0, "Unexpected error occurred"},
        {"the other shape", FakeReply::result(Json::array()), FakeReply::result(Json::object()), 0, 0,
         "Unable to process the data"},
        {"neither result nor error", FakeReply::json(Json{{"id", "555"}}), FakeReply::json(Json{{"id", "555"}}), 0, 0,
         "Unexpected error occurred"},
        {"status 500", FakeReply::httpStatus(500), FakeReply::httpStatus(500), 0, 0, "Internal Server Error"},
        {"broken JSON", FakeReply::raw("{\"result\":", "application/json"), FakeReply::raw("{", "application/json"), 0,
         0, "Format error occurred"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.onRpc("getProjectStaffList", c.employees, "/qel-api-v3");
        fake.onRpc("getDepartments", c.departments, "/qel-api-v3");
        auto employees = newProvider<EmployeesAPIDataProvider>();
        auto departments = newProvider<DepartmentsDataProvider>();
        // Both replies are scripted before either task starts, and the second task starts without
        // waiting for the first. Each provider has its own object, so neither result depends on
        // the other.
        auto people = startTask(employees->getEmployeesList(101, "101-201", "kong-101"));
        auto groups = startTask(departments->getDepartmentsList(101, "101-201", "kong-101"));
        if (c.failure) {
            EXPECT_EQ(failureMessage(people), c.failure);
            EXPECT_EQ(failureMessage(groups), c.failure);
        } else {
            // The casts bring the unsigned sizes to the int of the table and avoid a
            // signed/unsigned comparison.
            EXPECT_EQ(static_cast<int>(people.get().size()), c.employeeCount);
            EXPECT_EQ(static_cast<int>(groups.get().size()), c.departmentCount);
        }
    }
}

TEST_F(ContactBookProviders, AWrongKeyIsRefusedByTheService)
{
    // No reply is replaced here: the fixture's own script answers the key "wrong" with an error,
    // and the provider must pass that text on. The other tests use "kong-101", which the script
    // accepts.
    auto employees = newProvider<EmployeesAPIDataProvider>();
    EXPECT_EQ(failureMessage(startTask(employees->getEmployeesList(101, "101-201", "wrong"))), "Invalid auth key");
}

} // namespace
