#pragma once

#include "core/app_logs.h"

#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

namespace merrow {

// Runs a callback a view was given (a button's action, a field's handler). Nothing it throws
// leaves the slot: the error is logged under `label` and passed to error reporting.
template <class F, class... Args>
void invokeAction(const char *label, F &&action, Args &&...args)
{
    if constexpr (std::is_constructible_v<bool, F &>) {
        if (!action)
            return;
    }
    try {
        action(std::forward<Args>(args)...);
    } catch (...) {
        log().reportUncaught(QString::fromLatin1(label), std::current_exception());
    }
}

} // namespace merrow
