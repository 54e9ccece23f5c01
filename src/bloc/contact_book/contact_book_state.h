#pragma once

#include "models/contact_book/contact_book.h"

#include <QString>

#include <optional>
#include <set>
#include <variant>

namespace merrow {

// The first load is running.
struct ContactBookLoadingState {
    bool operator==(const ContactBookLoadingState &) const = default;
};

// The last load failed; `message` is the failure's text ("Exception: ...").
struct ContactBookErrorState {
    QString message;
    bool operator==(const ContactBookErrorState &) const = default;
};

// The book is shown, with the filters the views apply to it.
struct ContactBookLoadedState {
    QString extensionNumber; // the signed-in account's: marks the manager's own row
    QString host;            // the signed-in account's site: the subtitle of every department row
    contact_book::ContactBook contactBook;
    bool onlyOnline = true;
    std::set<QString> onlyDepartments; // department ids; "none" for employees without one
    QString search;
    bool crmIntegrationExists = false;

    bool operator==(const ContactBookLoadedState &) const = default;

    struct Changes {
        std::optional<contact_book::ContactBook> contactBook;
        std::optional<bool> onlyOnline;
        std::optional<std::set<QString>> onlyDepartments;
        std::optional<QString> search;
    };
    ContactBookLoadedState copyWith(Changes changes) const;

    // The employees the tab lists and the departments the other tab lists, with these filters.
    std::vector<contact_book::Employee> listedEmployees() const;
    std::vector<contact_book::Department> listedDepartments() const;
    // No filter at all: the online box off, no department ticked and no search.
    bool hasNoFilter() const { return !onlyOnline && onlyDepartments.empty() && search.isEmpty(); }
    bool isMe(const contact_book::Employee &employee) const { return employee.extensionNumber == extensionNumber; }
};

using ContactBookState = std::variant<ContactBookLoadingState, ContactBookErrorState, ContactBookLoadedState>;

// For log lines: the state's kind and filters, never a name or number of the book.
QString toLogText(const ContactBookState &state);

} // namespace merrow
