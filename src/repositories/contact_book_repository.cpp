/*
 * Builds one contact book from three requests and keeps it briefly in a cache. The cached call
 * gives the cache the full load as its loader; that load awaits departments, employees and CRM
 * contacts in turn. The user is read from the store again for each part. CRM access and its
 * renewal come from the base class.
 */
#include "repositories/contact_book_repository.h"

#include "core/app_logs.h"
#include "data_providers/api_data_providers/departments_data_provider.h"
#include "data_providers/api_data_providers/employees_api_data_provider.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <stdexcept>

namespace merrow {

using contact_book::ContactBook;

// `miniCrm` and `settings` go to the base, which holds them. A book loaded at second 0 is still
// fresh at second 3 and has expired at second 7.
ContactBookRepository::ContactBookRepository(UserDataProvider &users,
                                             std::unique_ptr<EmployeesAPIDataProvider> employees,
                                             std::unique_ptr<DepartmentsDataProvider> departments,
                                             std::unique_ptr<MiniCrmAPIDataProvider> miniCrm,
                                             SettingsDataProvider &settings, TimeSource time)
    : MiniCrmRepository(users, std::move(miniCrm), settings), m_employees(std::move(employees)),
      m_departments(std::move(departments)), m_cache(time, std::chrono::seconds(5))
{}

ContactBookRepository::~ContactBookRepository() = default;

QCoro::Task<ContactBook>
ContactBookRepository::getCachedContactBookData(std::function<void(const ContactBook &)> onDeferredDone)
{
    log().d(QStringLiteral("ContactBookRepository:getCachedContactBookData"));
    return m_cache.get([this] { return getContactBookData(); },
                       [onDeferredDone = std::move(onDeferredDone)](const ContactBook &book) {
                           if (onDeferredDone)
                               onDeferredDone(book);
                       });
}

QCoro::Task<ContactBook> ContactBookRepository::getContactBookData()
{
    log().d(QStringLiteral("ContactBookRepository:getContactBookData"));
    ContactBook book;
    // Strictly one after the other; a failure of the first two ends the load.
    book.departments = co_await getDepartmentsList();
    // A sign-out during the departments request makes this step throw, and the book is dropped. A
    // sign-out during the employees request only costs the CRM page, as the next step then gives
    // an empty one.
    book.employees = co_await getEmployeesList();
    book.clientsData = co_await getClientsList();
    co_return book;
}

// Returns a copy, which the calling coroutine keeps in its frame, so the values passed on stay
// valid while the request is suspended.
User ContactBookRepository::signedInUser() const
{
    const std::optional<User> user = users().getUser();
    if (!user)
        throw std::runtime_error("no signed-in user to load the contact book for");
    return *user;
}

QCoro::Task<std::vector<contact_book::Department>> ContactBookRepository::getDepartmentsList()
{
    log().d(QStringLiteral("ContactBookRepository:_getDepartmentsList"));
    const User user = signedInUser();
    co_return co_await m_departments->getDepartmentsList(user.id, user.qelSip, user.kongAuthKey);
}

QCoro::Task<std::vector<contact_book::Employee>> ContactBookRepository::getEmployeesList()
{
    log().d(QStringLiteral("ContactBookRepository:_getEmployeesList"));
    const User user = signedInUser();
    co_return co_await m_employees->getEmployeesList(user.id, user.qelSip, user.kongAuthKey);
}

QCoro::Task<ClientsData> ContactBookRepository::getClientsList()
{
    log().d(QStringLiteral("ContactBookRepository: _getClientsList"));
    // The page is shown nowhere: a failed renewal must not fail the contact book.
    co_return co_await getClientsListOrEmpty();
}

void ContactBookRepository::dispose()
{
    log().d(QStringLiteral("ContactBookRepository:dispose"));
    m_cache.dispose();
}

} // namespace merrow
