#include "models/form_inputs.h"

#include "core/translations.h"

#include <QRegularExpression>

namespace merrow {

namespace {
// Optional blanks, an account name, an optional "@domain.tld[.tld]", optional blanks.
const QRegularExpression &loginPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[ "
                       "]*?[a-zA-Z0-9][a-zA-Z0-9_,\\-.]*(@[a-zA-Z0-9][a-zA-Z0-9-]{1,61}[a-zA-Z0-9]\\.[a-zA-Z]{2,}(\\.["
                       "a-zA-Z]{2,})?)?[ ]*?")));
    return pattern;
}

// host.name.tld:port (three or more labels, the first at least two characters).
const QRegularExpression &serverPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[A-Za-z0-9][A-Za-z0-9-]+\\.)(?:[A-Za-z0-9-]+\\.)+[A-Za-z0-9]{1,3}:[0-9]{1,5}")));
    return pattern;
}
} // namespace

std::optional<UsernameValidationError> Username::validator(const QString &value)
{
    if (value.isEmpty())
        return UsernameValidationError::empty;
    if (value.size() < 6)
        return UsernameValidationError::min;
    if (value.size() > 120)
        return UsernameValidationError::max;
    if (!loginPattern().match(value).hasMatch())
        return UsernameValidationError::invalid;
    return std::nullopt;
}

std::optional<PasswordValidationError> Password::validator(const QString &value)
{
    if (value.isEmpty())
        return PasswordValidationError::empty;
    if (value.size() < 8)
        return PasswordValidationError::min;
    if (value.size() > 120)
        return PasswordValidationError::max;
    return std::nullopt;
}

std::optional<STUNServerValidationError> STUNServer::validator(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    if (value.size() < 3)
        return STUNServerValidationError::min;
    if (value.size() > 253)
        return STUNServerValidationError::max;
    if (!serverPattern().match(value).hasMatch())
        return STUNServerValidationError::invalid;
    return std::nullopt;
}

QString text(UsernameValidationError error)
{
    switch (error) {
    case UsernameValidationError::empty:
        return merrow::tr("Username is empty");
    case UsernameValidationError::min:
        return merrow::tr("Username too short");
    case UsernameValidationError::max:
        return merrow::tr("Username too long");
    case UsernameValidationError::invalid:
        return merrow::tr("Username contains invalid characters");
    }
    return {};
}

QString text(PasswordValidationError error)
{
    switch (error) {
    case PasswordValidationError::empty:
        return merrow::tr("Password is empty");
    case PasswordValidationError::min:
        return merrow::tr("Password too short");
    case PasswordValidationError::max:
        return merrow::tr("Password too long");
    }
    return {};
}

QString text(STUNServerValidationError error)
{
    switch (error) {
    case STUNServerValidationError::min:
        return merrow::tr("STUN server is too short");
    case STUNServerValidationError::max:
        return merrow::tr("STUN server is too long");
    case STUNServerValidationError::invalid:
        return merrow::tr("STUN server is wrong format");
    }
    return {};
}

QString name(UsernameValidationError error)
{
    static const char *names[] = {"empty", "min", "max", "invalid"};
    return QStringLiteral("UsernameValidationError.") + QLatin1String(names[static_cast<int>(error)]);
}

QString name(PasswordValidationError error)
{
    static const char *names[] = {"empty", "min", "max"};
    return QStringLiteral("PasswordValidationError.") + QLatin1String(names[static_cast<int>(error)]);
}

QString name(STUNServerValidationError error)
{
    static const char *names[] = {"min", "max", "invalid"};
    return QStringLiteral("STUNServerValidationError.") + QLatin1String(names[static_cast<int>(error)]);
}

} // namespace merrow
