#pragma once

#include <QFile>

#include <string>

namespace merrow::test {

// One of the torture messages in tests/sip/rfc4475.
inline std::string tortureMessage(const char *name)
{
    QFile file(QStringLiteral(MERROW_SOURCE_DIR "/tests/sip/rfc4475/%1.sip").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::string(data.constData(), std::size_t(data.size()));
}

} // namespace merrow::test
