/*
 * Runs the fake service as a child process and keeps what it prints in one growing buffer. Output
 * is pulled: output() drains the process into m_output, so waiting for a text means polling it,
 * and text that came earlier still counts.
 */
#include "support/demo_service_process.h"

#include "support/child_process.h"
#include "support/program_process.h"
#include "support/server_crashes.h"
#include "support/wait.h"

namespace merrow::test {

DemoServiceProcess::~DemoServiceProcess()
{
    stop();
}

bool DemoServiceProcess::start(const QStringList &arguments)
{
    if (!m_folder.isValid())
        return false;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(m_process);
    m_process.start(fakeServicePath(), QStringList{QStringLiteral("--folder"), m_folder.path()} + arguments);
    if (!m_process.waitForStarted(5000)) {
        m_output += m_process.errorString().toUtf8();
        return false;
    }
    // The wait also ends when the process exits, so a failed start does not take the full 30
    // seconds; the state is then checked again to tell the two apart.
    return waitUntil(
               [&] { return output().contains("press Ctrl+C to stop") || m_process.state() != QProcess::Running; },
               std::chrono::seconds(30))
        && m_process.state() == QProcess::Running;
}

bool DemoServiceProcess::waitForOutput(const QByteArray &text, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return output().contains(text); }, limit);
}

const QByteArray &DemoServiceProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}

StageValues DemoServiceProcess::stage() const
{
    return ProdStage::load(stageFile(), true).values();
}

// May run twice, from a test and then from the destructor; m_crashNoted keeps a crash already
// noted from being noted again.
bool DemoServiceProcess::stop()
{
    stopChild(m_process, 15000);
    // Its Kamailio writes here: a crash of it is the service's, not the program's.
    if (!m_crashNoted)
        m_crashNoted = noteServerCrashIn(output());
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace merrow::test
