#include "wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace merrow::test {

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick; // wakes the wait below so the deadline is checked
    tick.start(5);
    while (!done()) {
        if (elapsed.elapsed() >= timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace merrow::test
