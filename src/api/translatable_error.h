#pragma once

#include <QString>

#include <exception>
#include <map>

namespace merrow {

// A text for the manager (English, the key of its translation) and whether a link to support
// follows it.
struct TranslatableError {
    QString text;
    bool withSupportLink = false;

    bool operator==(const TranslatableError &) const = default;

    // The text of a failure as the SMS chat shows it: a known server message becomes the program's
    // own text; anything else is the failure's text form, unchanged and without link. Never throws.
    static TranslatableError getErrorByException(std::exception_ptr error);
};

// The messenger service's known messages (compared exactly) and the texts shown in their place.
struct ErrorMapper {
    static const std::map<QString, TranslatableError> &errorMap();
};

} // namespace merrow
