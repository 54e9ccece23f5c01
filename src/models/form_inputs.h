#pragma once

#include <QString>

#include <optional>

namespace merrow {

enum class UsernameValidationError { empty, min, max, invalid };
enum class PasswordValidationError { empty, min, max };
enum class STUNServerValidationError { min, max, invalid };

// The translated message of an error ("Username too short", ...).
QString text(UsernameValidationError error);
QString text(PasswordValidationError error);
QString text(STUNServerValidationError error);
// The error's name, e.g. "UsernameValidationError.min".
QString name(UsernameValidationError error);
QString name(PasswordValidationError error);
QString name(STUNServerValidationError error);

// A validated form value: the text as typed and whether it is still untouched. Lengths count the
// characters as typed (blanks included); checks run in the order empty, too short, too long,
// pattern, and patterns must match the whole text.
template <class Derived, class Error>
struct FormInput {
    QString value;
    bool isPure = true;

    // An untouched input (the initial state of a form).
    static Derived pure(QString value = {}) { return Derived{{std::move(value), true}}; }
    // An input the user has changed.
    static Derived dirty(QString value) { return Derived{{std::move(value), false}}; }

    std::optional<Error> error() const { return Derived::validator(value); }
    bool isValid() const { return !error().has_value(); }
    bool isNotValid() const { return !isValid(); }
    bool operator==(const FormInput &) const = default;
};

// A login: an account name or an e-mail address; 6 to 120 characters.
struct Username : FormInput<Username, UsernameValidationError> {
    static std::optional<UsernameValidationError> validator(const QString &value);
};

// A password: 8 to 120 characters.
struct Password : FormInput<Password, PasswordValidationError> {
    static std::optional<PasswordValidationError> validator(const QString &value);
};

// The manager's own STUN server, "host:port"; empty means none and is valid. 3 to 253 characters.
struct STUNServer : FormInput<STUNServer, STUNServerValidationError> {
    static std::optional<STUNServerValidationError> validator(const QString &value);
};

} // namespace merrow
