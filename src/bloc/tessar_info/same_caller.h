#pragma once

#include "models/telephony_data.h"

#include <QString>

namespace merrow {

// Whether a channel event's caller is the number a caller-information part was made for. The call
// screen passes numbers as digits while the channel writes them as dialled ("+380 ..."), so both are
// compared by their caller-data key; an empty number matches nothing.
inline bool isSameCaller(const QString &number, const QString &caller)
{
    if (number.isEmpty() || caller.isEmpty())
        return false;
    return number == caller || telephonyDataKey(number) == telephonyDataKey(caller);
}

} // namespace merrow
