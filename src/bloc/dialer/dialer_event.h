#pragma once

#include <QString>

#include <variant>

namespace merrow {

// The number field's whole new content.
struct PhoneNumberChangedDialerEvent {
    QString number;
    bool operator==(const PhoneNumberChangedDialerEvent &) const = default;
};

using DialerEvent = std::variant<PhoneNumberChangedDialerEvent>;

} // namespace merrow
