#pragma once

#include "models/phone_mask/numbra_mask.h"
#include "models/helpers/date_helper.h"

#include <QString>

#include <array>
#include <cstdint>

namespace merrow {

// Display forms of phone numbers, durations and dates.
class TransformerHelper {
public:
    // When the text holds "*", first keeps only the part after the first "*" up to the next one
    // (or the end); then removes every character but 0-9.
    static QString clearedPhoneNumber(const QString &text);

    // The display form of a caller or called number: names, short numbers and SIP addresses as
    // they are; anything else in its country's mask.
    static QString prettyDirectionTransformer(const QString &number);

    // The lower-case ISO code of the number's country ("" when none), the key of the flag picture.
    static QString getFlagByPhone(const QString &number);

    // "MM min  SS sec " with at least two digits for the minutes; negative counts as 0.
    static QString prettyDurationTransformer(std::int64_t seconds);

    // "Less than minute/hour/day/week ago" (translated); negative counts as 0.
    static QString durationToApproximatelyWordTransformer(std::int64_t seconds);

    // The instant in the given zone written with a date pattern (dd, MMM, yyyy, HH:mm:ss ...).
    static QString prettyDateTransformer(std::int64_t unixSeconds, const QString &format, const DateEnv &env);

    // [start of the day (days - 1) days before today, end of today] as Unix seconds.
    static std::array<std::int64_t, 2> getDateFromTo(int days, const DateEnv &env);

    // The value of the query parameter "page", or "null" when the URI has none.
    static QString getQueryParameterFromUri(const QString &uri);

    // The mask object every display form goes through.
    static const NumbraMask &mask();
};

} // namespace merrow
