#pragma once

#include "models/contact_book/clients_data.h"
#include "models/contact_book/department.h"
#include "models/contact_book/employee.h"

#include <QString>

#include <set>
#include <vector>

namespace merrow::contact_book {

// The company's contact book: the project's employees and departments in the server's order, and
// the first page of the project's mini-CRM contacts (loaded with them, shown nowhere).
struct ContactBook {
    std::vector<Employee> employees;
    std::vector<Department> departments;
    ClientsData clientsData;

    bool operator==(const ContactBook &) const = default;

    // The id that stands for "in no department" in a department filter.
    static inline const QString noDepartment = QStringLiteral("none");

    // The employees that pass, in this order: the search (in the lower-cased name, the extension
    // number as it is, or the lower-cased e-mail; empty: no search), online only when asked, and
    // the department filter (any of the employee's departments in the set, or none and "none" in
    // the set; an empty set: no filter). The order of `employees` is kept.
    std::vector<Employee> getEmployees(const std::set<QString> &onlyDepartments, bool onlyOnline,
                                       const QString &search) const;
    // The departments whose lower-cased name or extension number contains the lower-cased search;
    // all of them for an empty search.
    std::vector<Department> getDepartment(const QString &search = {}) const;

    // For log lines: the counts only, never a name, number or e-mail.
    QString logText() const;
};

} // namespace merrow::contact_book
