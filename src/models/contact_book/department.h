#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow::contact_book {

// A department of the project as the contact book lists it (the account's department is another
// record, with a numeric id).
struct Department {
    QString id;              // "id"
    QString name;            // "name"
    QString projectId;       // "project_id"
    QString extensionNumber; // "extension_number": what its "Call" and "Transfer call" dial

    bool operator==(const Department &) const = default;

    QString initials() const;

    // All four keys required as texts.
    static Department fromJson(const Json &json);
};

} // namespace merrow::contact_book
