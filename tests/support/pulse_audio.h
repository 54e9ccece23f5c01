#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace merrow::test {

// A private PulseAudio server with a null sink and a null source, started once per test process
// (its own XDG_RUNTIME_DIR, run in the foreground and killed at the end).
class PulseAudioServer {
public:
    static PulseAudioServer &instance();
    // Starts the server if needed; false (with the reason in error()) when it can't.
    bool ensureStarted();
    QString error() const { return m_error; }
    void stop();

    // Runs pactl against the server; the standard output, or nullopt on failure.
    std::optional<QString> pactl(const QStringList &arguments);

    // The PulseAudio memory pools mapped into this process: each client connection maps its own and
    // the server's, so a count that grows is a connection (or its pool) left behind. -1 where the
    // process's mappings can't be read.
    static int mappedPools();

private:
    PulseAudioServer() = default;
    bool m_started = false;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
    QString m_runtimeDir;
};

// Skips the test when no PulseAudio server can be started here.
#define REQUIRE_PULSE_AUDIO()                                                                                          \
    do {                                                                                                               \
        if (!::merrow::test::PulseAudioServer::instance().ensureStarted())                                             \
            GTEST_SKIP() << ::merrow::test::PulseAudioServer::instance().error().toStdString();                        \
    } while (0)

} // namespace merrow::test
