#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace merrow::test {

// The child ends with this process even when this one dies without cleaning up. Takes effect at
// the next start().
inline void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Stops a child by its PID: SIGTERM, then SIGKILL when it has not ended within `graceMs`.
inline void stopChild(QProcess &process, int graceMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(graceMs)) {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(2000);
    }
}

} // namespace merrow::test
