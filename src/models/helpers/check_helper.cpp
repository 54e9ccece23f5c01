#include "models/helpers/check_helper.h"

#include <QRegularExpression>

namespace merrow {

bool checkIsName(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(.*)([a-zA-Zа-яА-Я]{1,})(.*)"));
    return pattern.match(text).hasMatch();
}

bool checkNumberIsSip(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z]+"));
    return pattern.match(text).hasMatch();
}

bool checkNumberIsFull(const QString &text)
{
    // \z rather than $: "$" would also accept a trailing line break.
    static const QRegularExpression pattern(QStringLiteral("(^\\+[1-9][0-9]{1,14}\\z)"));
    return pattern.match(text).hasMatch();
}

} // namespace merrow
