/*
 * Copies, filters and describes the contact book's states. The loaded state holds the whole book,
 * and the filters are applied only when a list is asked for, so changing them loses no entries.
 */
#include "bloc/contact_book/contact_book_state.h"

#include <QStringList>

namespace merrow {

ContactBookLoadedState ContactBookLoadedState::copyWith(Changes changes) const
{
    ContactBookLoadedState copy = *this;
    // An empty optional means "leave as it is". A present one is applied even when it holds false,
    // an empty set or an empty text, which is how a filter gets cleared.
    if (changes.contactBook)
        copy.contactBook = std::move(*changes.contactBook);
    if (changes.onlyOnline)
        copy.onlyOnline = *changes.onlyOnline;
    if (changes.onlyDepartments)
        copy.onlyDepartments = std::move(*changes.onlyDepartments);
    if (changes.search)
        copy.search = std::move(*changes.search);
    return copy;
}

std::vector<contact_book::Employee> ContactBookLoadedState::listedEmployees() const
{
    return contactBook.getEmployees(onlyDepartments, onlyOnline, search);
}

std::vector<contact_book::Department> ContactBookLoadedState::listedDepartments() const
{
    return contactBook.getDepartment(search);
}

QString toLogText(const ContactBookState &state)
{
    if (std::holds_alternative<ContactBookLoadingState>(state))
        return QStringLiteral("ContactBookLoadingState()");
    if (std::holds_alternative<ContactBookErrorState>(state))
        return QStringLiteral("ContactBookErrorState()");
    const auto &loaded = std::get<ContactBookLoadedState>(state);
    QStringList departments(loaded.onlyDepartments.begin(), loaded.onlyDepartments.end());
    // The four values go into one arg call, which replaces all places in a single pass, so a "%1"
    // inside a department id is not taken for a placeholder.
    return QStringLiteral("ContactBookLoadedState(%1, onlyOnline: %2, onlyDepartments: {%3}, search length: %4)")
        .arg(loaded.contactBook.logText(), loaded.onlyOnline ? QStringLiteral("true") : QStringLiteral("false"),
             departments.join(QStringLiteral(", ")), QString::number(loaded.search.size()));
}

} // namespace merrow
