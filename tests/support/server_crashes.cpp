#include "support/server_crashes.h"

#include <atomic>

namespace merrow::test {

namespace {

std::atomic<int> crashes{0};

} // namespace

bool noteServerCrashIn(const QByteArray &serverOutput)
{
    // What Kamailio's main process writes when one of its workers died of a signal, before it stops
    // the others.
    if (!serverOutput.contains("exited by a signal"))
        return false;
    ++crashes;
    return true;
}

int serverCrashesSoFar()
{
    return crashes.load();
}

} // namespace merrow::test
