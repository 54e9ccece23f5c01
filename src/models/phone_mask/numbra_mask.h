#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <stdexcept>

namespace merrow {

// One row of the country table.
struct NumbraMaskCountry {
    QString name;                      // English name
    QString countryCode;               // ISO 3166 alpha-2, upper case
    QString phoneCode;                 // main calling code with "+"
    QStringList alternativePhoneCodes; // further prefixes (with "+") that select this row
    QString mask;                      // "#" is one digit; other characters are written as they are
};

// The formatted number; the country fields are absent when no row matched.
struct NumbraMaskResult {
    QString phone;
    std::optional<QString> countryName;
    std::optional<QString> countryCode;
    std::optional<QString> phoneCode;
    std::optional<QString> mask;

    bool hasCountry() const { return countryCode.has_value(); }
    bool operator==(const NumbraMaskResult &) const = default;
};

// The number has no digits.
class PhoneNumberEmptyException : public std::runtime_error {
public:
    PhoneNumberEmptyException() : std::runtime_error("Phone number is empty") {}
};

// No row of the table matches the number.
class PhoneNumberProcessException : public std::runtime_error {
public:
    explicit PhoneNumberProcessException(const std::string &message = "No country for this phone number")
        : std::runtime_error(message)
    {}
};

// Finds the country of a phone number from its leading digits and writes the number in that
// country's display mask. Stateless; the table is constant data.
class NumbraMask {
public:
    static constexpr auto kDefaultMask = "+### ### #### ####";

    explicit NumbraMask(QString defaultMask = QString::fromLatin1(kDefaultMask)) : m_defaultMask(std::move(defaultMask))
    {}

    // Never throws.
    NumbraMaskResult apply(const QString &number) const;

    // The text with every character but 0-9 removed.
    static QString sanitize(const QString &text);

    // The country table, in its fixed order (the order decides ties).
    static std::span<const NumbraMaskCountry> countries();

    // The row a run of digits selects, or null. At each prefix length (longest first) a row whose
    // main code equals the prefix wins over a row that lists it as an alternative code.
    static const NumbraMaskCountry *findCountry(const QString &digits);

    // Walks `mask` and `source` together: "#" takes the next character of the source, a digit in
    // the mask is written and skips one source character, anything else is written as it is.
    // Stops when either runs out; what is left of the source follows after one blank.
    static QString applyMask(const QString &mask, const QString &source);

    // The length in digits of the longest main or alternative code of the table.
    static int longestCodeLength();

    const QString &defaultMask() const { return m_defaultMask; }

private:
    NumbraMaskResult applyOrThrow(const QString &number) const;

    QString m_defaultMask;
};

} // namespace merrow
