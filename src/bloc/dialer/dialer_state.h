#pragma once

#include <QString>

namespace merrow {

// The number typed on the dialer; it outlives the page so that it survives page switches.
struct DialerState {
    QString number;
    bool operator==(const DialerState &) const = default;
};

} // namespace merrow
