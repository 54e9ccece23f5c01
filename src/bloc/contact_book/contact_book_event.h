#pragma once

#include "models/contact_book/contact_book.h"

#include <QString>

#include <variant>

namespace merrow {

// Load the book (the views on creation and by the reload button, the call screen when it opens its
// sheet, the controller itself after each filter change and when the internet comes back).
struct ContactBookLoadEvent {
    bool operator==(const ContactBookLoadEvent &) const = default;
};

// The repository refreshed its cache in the background.
struct ContactBookDeferredUpdateEvent {
    contact_book::ContactBook contactBook;
    bool operator==(const ContactBookDeferredUpdateEvent &) const = default;
};

// The "Online" check box.
struct ContactBookOnlineFilterEvent {
    bool onlyOnline = false;
    bool operator==(const ContactBookOnlineFilterEvent &) const = default;
};

// A department ticked in the filter menu ("none": employees without a department).
struct ContactBookAddDepartmentFilterEvent {
    QString id;
    bool operator==(const ContactBookAddDepartmentFilterEvent &) const = default;
};

// A department unticked in the filter menu.
struct ContactBookRemoveDepartmentFilterEvent {
    QString id;
    bool operator==(const ContactBookRemoveDepartmentFilterEvent &) const = default;
};

// The whole text of a search field after a change.
struct ContactBookSearchEvent {
    QString search;
    bool operator==(const ContactBookSearchEvent &) const = default;
};

using ContactBookEvent =
    std::variant<ContactBookLoadEvent, ContactBookOnlineFilterEvent, ContactBookDeferredUpdateEvent,
                 ContactBookAddDepartmentFilterEvent, ContactBookRemoveDepartmentFilterEvent, ContactBookSearchEvent>;

} // namespace merrow
