#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow {

// The mini-CRM access token and the local time it is taken to end ("yyy-MM-dd HH:mm:ss" text).
// Kept inside the stored user under "miniCrmAccess".
struct MiniCrmAccess {
    QString token;
    QString expired;

    bool operator==(const MiniCrmAccess &) const = default;

    // Writes "expired" then "token".
    Json toJson() const;
    // Both keys required as texts.
    static MiniCrmAccess fromJson(const Json &json);
};

} // namespace merrow
