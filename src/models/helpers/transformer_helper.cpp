#include "models/helpers/transformer_helper.h"

#include "core/translations.h"
#include "models/helpers/check_helper.h"

#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace merrow {

const NumbraMask &TransformerHelper::mask()
{
    static const NumbraMask instance;
    return instance;
}

QString TransformerHelper::clearedPhoneNumber(const QString &text)
{
    QString part = text;
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        const qsizetype next = text.indexOf(QLatin1Char('*'), star + 1);
        part = next < 0 ? text.mid(star + 1) : text.mid(star + 1, next - star - 1);
    }
    return NumbraMask::sanitize(part);
}

namespace {

// A phone number is written "+" and digits, or digits alone, with blanks and brackets between
// them; one with a "+" may also hold dashes and dots ("+38 (044) 123-45-67"). Anything else (the
// SIP logins "101-201") is some other address and keeps its own form.
bool looksLikePhoneNumber(const QString &text)
{
    if (text.startsWith(QLatin1Char('+')))
        return true;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('(')
            || c == QLatin1Char(')');
    });
}

} // namespace

QString TransformerHelper::prettyDirectionTransformer(const QString &number)
{
    if (number.contains(QLatin1Char('*')) || number.contains(QLatin1Char('@')) || number.contains(QStringLiteral("//")))
        return number;
    if (checkIsName(number) || number.size() <= 5)
        return number;
    if (!looksLikePhoneNumber(number))
        return number; // a SIP login or an extension ("101-201"), not a number of the phone network
    const NumbraMaskResult result = mask().apply(number);
    if (result.hasCountry())
        return QLatin1Char('+') + result.phone;
    QString phone = result.phone;
    const qsizetype plus = phone.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        phone.remove(plus, 1);
    return phone;
}

QString TransformerHelper::getFlagByPhone(const QString &number)
{
    return mask().apply(number).countryCode.value_or(QString()).toLower();
}

QString TransformerHelper::prettyDurationTransformer(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    const QString minutes = QStringLiteral("%1").arg(seconds / 60, 2, 10, QLatin1Char('0'));
    const QString rest = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return minutes + QLatin1Char(' ') + tr("min") + QStringLiteral("  ") + rest + QLatin1Char(' ') + tr("sec")
        + QLatin1Char(' ');
}

QString TransformerHelper::durationToApproximatelyWordTransformer(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds >= 86400)
        return tr("Less than week ago");
    if (seconds >= 3600)
        return tr("Less than day ago");
    if (seconds < 60)
        return tr("Less than minute ago");
    return tr("Less than hour ago");
}

QString TransformerHelper::prettyDateTransformer(std::int64_t unixSeconds, const QString &format, const DateEnv &env)
{
    const QTimeZone zone = env.zone.isValid() ? env.zone : QTimeZone::systemTimeZone();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixSeconds, zone);
    return QLocale().toString(local, format);
}

std::array<std::int64_t, 2> TransformerHelper::getDateFromTo(int days, const DateEnv &env)
{
    return DateHelper::dateFromTo(days, env);
}

QString TransformerHelper::getQueryParameterFromUri(const QString &uri)
{
    const QUrlQuery query(QUrl(uri).query(QUrl::FullyEncoded));
    if (!query.hasQueryItem(QStringLiteral("page")))
        return QStringLiteral("null");
    return query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
}

} // namespace merrow
