#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <functional>
#include <string>

namespace merrow::test {

// Runs the event loop until `done` holds or `timeoutMs` of real time passed. Returns `done()`.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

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
