#include "models/helpers/crypto_helper.h"

#include <QCryptographicHash>

#include <cmath>

namespace merrow {

QString getTimestamp(const Clock &clock)
{
    const qint64 ms = clock.now().toMSecsSinceEpoch();
    return QString::number(static_cast<qint64>(std::llround(static_cast<double>(ms) / 1000.0)));
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString getPAEncodedPassword(const QString &password, const Clock &clock)
{
    return sha256Hex(md5Hex(password) + getTimestamp(clock));
}

QString getSIPEncodedPassword(const QString &user, const QString &password, const QString &sipRealm, const Clock &clock)
{
    const QString ha1 = md5Hex(user + QLatin1Char(':') + sipRealm + QLatin1Char(':') + password);
    return sha256Hex(ha1 + getTimestamp(clock));
}

} // namespace merrow
