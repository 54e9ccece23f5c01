#pragma once

#include "models/contact_book/contact_book.h"
#include "repositories/mini_crm_repository.h"
#include "models/cache/callback_cache.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace merrow {

class DepartmentsDataProvider;
class EmployeesAPIDataProvider;

// The contact book of the signed-in manager's project: departments, then employees, then the first
// page of the mini CRM's contacts, one request after the other; kept 5 s in a result cache.
class ContactBookRepository : public MiniCrmRepository {
public:
    ContactBookRepository(UserDataProvider &users, std::unique_ptr<EmployeesAPIDataProvider> employees,
                          std::unique_ptr<DepartmentsDataProvider> departments,
                          std::unique_ptr<MiniCrmAPIDataProvider> miniCrm, SettingsDataProvider &settings,
                          TimeSource time);
    ~ContactBookRepository() override;

    // Through the cache: a fresh book at once; an expired one at once while one background load
    // runs, whose result reaches `onDeferredDone` (tie it to its owner's lifetime).
    QCoro::Task<contact_book::ContactBook>
    getCachedContactBookData(std::function<void(const contact_book::ContactBook &)> onDeferredDone = {});
    // One load without the cache. Fails when no user is stored or the departments or employees
    // cannot be read (MessageException: the server's message or the classified text). The CRM page
    // never fails the load: without it (a failed access renewal or contacts request) the book
    // carries the empty page.
    QCoro::Task<contact_book::ContactBook> getContactBookData();
    // Forgets the cached book and cancels a running load.
    void dispose();

private:
    QCoro::Task<std::vector<contact_book::Department>> getDepartmentsList();
    QCoro::Task<std::vector<contact_book::Employee>> getEmployeesList();
    QCoro::Task<ClientsData> getClientsList();
    User signedInUser() const;

    std::unique_ptr<EmployeesAPIDataProvider> m_employees;
    std::unique_ptr<DepartmentsDataProvider> m_departments;
    CallbackCache<contact_book::ContactBook> m_cache;
};

} // namespace merrow
