#pragma once

#include <QString>

namespace merrow {

// The dialog an attended transfer replaces, as the REFER's Refer-To names it ("?Replaces=").
struct CallTagReplaces {
    QString call_id;
    QString from_tag;
    QString to_tag;

    bool operator==(const CallTagReplaces &) const = default;
};

} // namespace merrow
