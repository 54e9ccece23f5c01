/*
 * Runs a private pulseaudio process as a child of the test program and queries it through pactl.
 * ensureStarted() makes a runtime folder, points this process's environment at it, starts the
 * server and polls until it answers. The outcome stays in m_started and m_error, and a GoogleTest
 * environment calls stop() once the tests are over.
 */
#include "pulse_audio.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace merrow::test {

namespace {

// Stops the server when the test program ends.
class PulseAudioEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PulseAudioServer::instance().stop(); }
};

// Registers during static initialisation, before RUN_ALL_TESTS. GoogleTest takes ownership of the
// object.
[[maybe_unused]] auto *const s_environment = ::testing::AddGlobalTestEnvironment(new PulseAudioEnvironment);

} // namespace

PulseAudioServer &PulseAudioServer::instance()
{
    static PulseAudioServer server;
    return server;
}

std::optional<QString> PulseAudioServer::pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // False on a timeout and also when pactl could not be started at all.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool PulseAudioServer::ensureStarted()
{
    if (m_started)
        return true;
    // A failed start is final for this process: the error stays set, so later tests skip at once
    // instead of waiting through the timeouts again.
    if (!m_error.isEmpty())
        return false;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/merrow-pulse-XXXXXX"));
    // The folder has to outlive this local object; stop() removes it through m_runtimeDir.
    dir.setAutoRemove(false);
    if (!dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for PulseAudio");
        return false;
    }
    m_runtimeDir = dir.path();
    QFile::setPermissions(m_runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Everything in this process (GStreamer, pactl) talks to this server only.
    qputenv("XDG_RUNTIME_DIR", m_runtimeDir.toUtf8());
    // PULSE_SERVER would take precedence over the socket in the runtime folder.
    qunsetenv("PULSE_SERVER");
    const QStringList arguments{
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit"),
        QStringLiteral("-n"),
        QStringLiteral("--load=module-native-protocol-unix"),
        QStringLiteral("--load=module-null-sink sink_name=ci_sink sink_properties=device.description=CI-Sink"),
        QStringLiteral("--load=module-null-source source_name=ci_source description=CI-Source"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("--log-level=error")};
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server must not outlive a test program that crashes.
    endWithParent(*m_process);
    m_process->start(QStringLiteral("pulseaudio"), arguments);
    if (!m_process->waitForStarted(5000)) {
        m_process.reset();
        m_error = QStringLiteral("pulseaudio could not be started");
        return false;
    }
    // A started process may not accept clients yet. The pauses add up to 5 s (100 × 50 ms), and a
    // hanging pactl makes the wait longer.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (pactl({QStringLiteral("info")})) {
            m_started = true;
            break;
        }
        QThread::msleep(50);
    }
    if (!m_started) {
        stop();
        m_error = QStringLiteral("pulseaudio did not become ready");
        return false;
    }
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("ci_sink")});
    pactl({QStringLiteral("set-default-source"), QStringLiteral("ci_source")});
    return true;
}

int PulseAudioServer::mappedPools()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int pools = 0;
    for (const QByteArray &line : maps.readAll().split('\n'))
        pools += line.contains("/memfd:pulseaudio") || line.contains("/pulse-shm-") ? 1 : 0;
    return pools;
}

// Can be called repeatedly, as each step checks whether there is something to end. The server goes
// before the folder that holds its socket. m_error is left alone, so the reason for a failed start
// survives.
void PulseAudioServer::stop()
{
    if (m_process) {
        stopChild(*m_process, 3000);
        m_process.reset();
    }
    m_started = false;
    if (!m_runtimeDir.isEmpty()) {
        QDir(m_runtimeDir).removeRecursively();
        m_runtimeDir.clear();
    }
}

} // namespace merrow::test
