#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/contact_book/department.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace merrow {

// The project's departments ("getDepartments" on "/qel-api-v3", header "auth-key").
class DepartmentsDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // The departments in the server's order (the "result" list; null is none). Fails like
    // EmployeesAPIDataProvider::getEmployeesList.
    QCoro::Task<std::vector<contact_book::Department>> getDepartmentsList(long long projectId, QString sip,
                                                                          QString authKey);

    // The body both contact-book methods send: {"jsonrpc", "id": "555", "method", "params":
    // {"projectId", "sip"}}, keys in this order.
    static Json staffRequest(const QString &method, long long projectId, const QString &sip);
};

} // namespace merrow
