#include "models/helpers/date_helper.h"

namespace merrow {

QDateTime DateEnv::now() const
{
    const QDateTime moment = clock ? clock->now() : QDateTime::currentDateTime();
    return moment.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

namespace DateHelper {

std::array<std::int64_t, 2> dateFromTo(int days, const DateEnv &env)
{
    const QDateTime now = env.now();
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    const QDate first = today.addDays(-static_cast<qint64>(days) + 1);
    // startOfDay/endOfDay skip a gap at midnight and keep 23- and 25-hour days whole.
    const std::int64_t from = first.startOfDay(zone).toSecsSinceEpoch();
    const std::int64_t to = today.endOfDay(zone).toSecsSinceEpoch();
    return {from, to};
}

QString dateFrom(int days, const DateEnv &env)
{
    const QDateTime then = env.now().addSecs(-static_cast<qint64>(days) * 24 * 3600);
    return then.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace DateHelper

} // namespace merrow
