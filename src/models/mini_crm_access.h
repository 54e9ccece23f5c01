#pragma once

#include "core/json_read.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace merrow {

// The mini-CRM access token and the local time it is taken to end ("yyyy-MM-dd HH:mm:ss" text).
// Kept inside the stored user under "miniCrmAccess".
struct MiniCrmAccess {
    QString token;
    QString expired;

    // How long a token from the mini-CRM login is taken to be valid.
    static constexpr qint64 lifetimeSeconds = 3600;
    // The form of `expired`: local date and time with a four-digit year.
    static QString expiredFormat() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }

    bool operator==(const MiniCrmAccess &) const = default;

    // Writes "expired" then "token".
    Json toJson() const;
    // Both keys required as texts.
    static MiniCrmAccess fromJson(const Json &json);

    // A token just issued at `now`: it ends `lifetimeSeconds` later, written in `now`'s time zone.
    static MiniCrmAccess issued(QString token, const QDateTime &now);

    // The moment `expired` names, read as a local time in `zone`; none when it is not a date and
    // time in expiredFormat().
    std::optional<QDateTime> expiresAt(const QTimeZone &zone) const;

    // Less than one whole minute left at `now` (a passed expiry included), reading `expired` in
    // `now`'s time zone. Throws std::runtime_error when `expired` cannot be read.
    bool needsRenewal(const QDateTime &now) const;
};

} // namespace merrow
