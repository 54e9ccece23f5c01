#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/contact_book/employee.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace merrow {

// The project's employees ("getProjectStaffList" on "/qel-api-v3", header "auth-key").
class EmployeesAPIDataProvider : public APIDataProvider {
public:
    using APIDataProvider::APIDataProvider;

    // The employees in the server's order (the values of the "result" object; null is no one).
    // Fails with MessageException: the server's message for an error reply, else the classified
    // text (transport failures, a reply of another shape, an employee that cannot be read).
    QCoro::Task<std::vector<contact_book::Employee>> getEmployeesList(long long projectId, QString sip,
                                                                      QString authKey);
};

} // namespace merrow
