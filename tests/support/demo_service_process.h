#pragma once

#include "core/app_urls.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace merrow::test {

// merrow-fake-service as scripts/run starts it, run by a test: a folder of its own for the stage
// file, its output (its Kamailio's and its demo peer's lines among it) collected, and an end with
// the test even when the test dies first. The program comes from fakeServicePath().
class DemoServiceProcess {
public:
    ~DemoServiceProcess();

    // Starts it and waits (bounded) until it is ready; false when it failed (output() says why).
    bool start(const QStringList &arguments = {});
    // Waits (bounded) until its output holds `text`.
    bool waitForOutput(const QByteArray &text, std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Everything it wrote so far.
    const QByteArray &output();
    // The stage its stage file describes, and that file (for a started program's MERROW_STAGE_FILE).
    StageValues stage() const;
    QString stageFile() const { return m_folder.filePath(QStringLiteral("stage.json")); }
    qint64 pid() const { return m_process.processId(); }
    // SIGTERM and a bounded wait; true when it then exited normally with status 0.
    bool stop();

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_output;
    bool m_crashNoted = false;
};

} // namespace merrow::test
