#pragma once

#include <QString>

namespace merrow {

// The number field's whole new content.
struct PhoneNumberChangedDialerEvent {
    QString number;
    bool operator==(const PhoneNumberChangedDialerEvent &) const = default;
};

} // namespace merrow
