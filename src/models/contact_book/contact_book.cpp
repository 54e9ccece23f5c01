/*
 * Filters the employees and departments of a loaded contact book and gives its counts for the log.
 * Both filters return copies in the stored order, so a caller may keep or change a result without
 * touching the book. An employee must pass the search, the online test and the department test
 * together.
 */
#include "models/contact_book/contact_book.h"

#include <algorithm>

namespace merrow::contact_book {

std::vector<Employee> ContactBook::getEmployees(const std::set<QString> &onlyDepartments, bool onlyOnline,
                                                const QString &search) const
{
    const QString needle = search.toLower();
    std::vector<Employee> out;
    for (const Employee &employee : employees) {
        if (!search.isEmpty() && !employee.fio.toLower().contains(needle) && !employee.extensionNumber.contains(needle)
            && !employee.email.toLower().contains(needle))
            continue;
        if (onlyOnline && employee.status != EmployeeStatus::online)
            continue;
        if (!onlyDepartments.empty()) {
            // The set {"7"} passes an employee in departments "5" and "7" but not one without a
            // department; {"none", "7"} passes both.
            const bool inNone = onlyDepartments.count(noDepartment) != 0 && employee.departments.isEmpty();
            const bool inOne = std::any_of(employee.departments.begin(), employee.departments.end(),
                                           [&](const QString &id) { return onlyDepartments.count(id) != 0; });
            if (!inNone && !inOne)
                continue;
        }
        out.push_back(employee);
    }
    return out;
}

std::vector<Department> ContactBook::getDepartment(const QString &search) const
{
    if (search.isEmpty())
        return departments;
    const QString needle = search.toLower();
    std::vector<Department> out;
    for (const Department &department : departments) {
        if (department.name.toLower().contains(needle) || department.extensionNumber.contains(needle))
            out.push_back(department);
    }
    return out;
}

QString ContactBook::logText() const
{
    // Each arg call fills the lowest-numbered marker left, so the calls must stay in the order of
    // the text.
    return QStringLiteral("ContactBook(employees: %1, departments: %2, clients: %3)")
        .arg(employees.size())
        .arg(departments.size())
        .arg(clientsData.clients.size());
}

} // namespace merrow::contact_book
