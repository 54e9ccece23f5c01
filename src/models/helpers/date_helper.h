#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>

namespace merrow {

// The clock and time zone the date helpers read, always given: the program passes its registered
// clock and the system's zone, tests a virtual clock and a fixed zone.
struct DateEnv {
    const Clock *clock = nullptr;
    QTimeZone zone;

    QDateTime now() const; // the current moment in `zone`
};

namespace DateHelper {

// [first second of the calendar day (days - 1) days before today, last second of today], both as
// Unix seconds; days = 1 covers today only. Day bounds follow the calendar, so a day of 23 or 25
// hours (daylight-saving changes) is covered exactly.
std::array<std::int64_t, 2> dateFromTo(int days, const DateEnv &env);

// The local date of (now - days x 24 h) written as yyyy-MM-dd: the start date of the call-history
// query.
QString dateFrom(int days, const DateEnv &env);

} // namespace DateHelper

} // namespace merrow
