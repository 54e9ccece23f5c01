#pragma once

#include <QString>

namespace merrow {

// What the login route shows on arrival: a message, and a link with its text after it.
struct LoginRoutesArguments {
    QString message;
    QString link;
    QString linkText;
    bool operator==(const LoginRoutesArguments &) const = default;
};

} // namespace merrow
