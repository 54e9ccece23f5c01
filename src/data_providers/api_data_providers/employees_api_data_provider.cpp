/*
 * Fetches a project's staff with the body made by DepartmentsDataProvider::staffRequest(), so a
 * change to that body affects this call too. The error check comes before the result is read, and
 * the employees are the values of an object, not the items of a list.
 */
#include "data_providers/api_data_providers/employees_api_data_provider.h"

#include "data_providers/api_data_providers/departments_data_provider.h"

namespace merrow {

QCoro::Task<std::vector<contact_book::Employee>>
EmployeesAPIDataProvider::getEmployeesList(long long projectId, QString sip, QString authKey)
{
    return call(QStringLiteral("EmployeesAPIDataProvider:getEmployeesList"),
                [this, projectId, sip, authKey]() -> QCoro::Task<std::vector<contact_book::Employee>> {
                    // The key is sent only as a header, so this must precede the post.
                    client().setHeaders({{QStringLiteral("auth-key"), authKey}});
                    const Json body =
                        DepartmentsDataProvider::staffRequest(QStringLiteral("getProjectStaffList"), projectId, sip);
                    const Json reply = co_await client().post(url(QStringLiteral("/qel-api-v3")), body);
                    throwIfErrorReply(reply);
                    const Json &result = json_read::field(reply, "result");
                    std::vector<contact_book::Employee> employees;
                    // Null skips the loop and gives an empty vector. A missing "result" has
                    // already failed in the lookup above, and a list in its place is refused by
                    // the object check.
                    if (!result.is_null()) {
                        // Keyed by employee; the keys mean nothing to us, the order is the server's.
                        for (const Json &employee : json_read::object(result, "result"))
                            employees.push_back(contact_book::Employee::fromJson(employee));
                    }
                    co_return employees;
                });
}

} // namespace merrow
