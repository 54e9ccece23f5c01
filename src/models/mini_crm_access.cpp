#include "models/mini_crm_access.h"

#include <QStringList>

#include <stdexcept>

namespace merrow {

Json MiniCrmAccess::toJson() const
{
    return Json{{"expired", toStd(expired)}, {"token", toStd(token)}};
}

MiniCrmAccess MiniCrmAccess::fromJson(const Json &json)
{
    json_read::object(json, "miniCrmAccess");
    return MiniCrmAccess{json_read::text(json, "token"), json_read::text(json, "expired")};
}

MiniCrmAccess MiniCrmAccess::issued(QString token, const QDateTime &now)
{
    return MiniCrmAccess{std::move(token), now.addSecs(lifetimeSeconds).toString(expiredFormat())};
}

std::optional<QDateTime> MiniCrmAccess::expiresAt(const QTimeZone &zone) const
{
    const QStringList parts = expired.split(QLatin1Char(' '));
    if (expired.size() != 19 || parts.size() != 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QTimeZone in = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    QDateTime moment(date, time, in);
    if (!moment.isValid()) {
        // A time the zone skips: read with the offset in force before the gap.
        const QDateTime asUtc(date, time, QTimeZone::utc());
        moment = asUtc.addSecs(-in.offsetFromUtc(asUtc.addSecs(-12 * 3600))).toTimeZone(in);
    }
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

bool MiniCrmAccess::needsRenewal(const QDateTime &now) const
{
    const std::optional<QDateTime> end = expiresAt(now.timeZone());
    if (!end)
        throw std::runtime_error("the stored mini-CRM access has no readable expiry");
    return now.msecsTo(*end) < 60 * 1000;
}

} // namespace merrow
