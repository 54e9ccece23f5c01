#pragma once

#include "core/clock.h"

#include <QString>

namespace merrow {

// The current Unix time in seconds, rounded to the nearest second, in decimal.
QString getTimestamp(const Clock &clock);

// SHA-256 (lower-case hex) of the MD5 hex of the password followed by the timestamp.
QString getPAEncodedPassword(const QString &password, const Clock &clock);

// SHA-256 of (HA1 = MD5 of "user:realm:password", followed by the timestamp). The realm is the
// host name of the service's SIP server (a setting).
QString getSIPEncodedPassword(const QString &user, const QString &password, const QString &sipRealm,
                              const Clock &clock);

// Lower-case hexadecimal digests of the UTF-8 text.
QString md5Hex(const QString &text);
QString sha256Hex(const QString &text);

} // namespace merrow
