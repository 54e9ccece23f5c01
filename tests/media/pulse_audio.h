#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <exception>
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

private:
    PulseAudioServer() = default;
    bool m_started = false;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
    QString m_runtimeDir;
};

// Skips the test when no PulseAudio server can be started here.
#define REQUIRE_PULSE_AUDIO()                                                                 \
    do {                                                                                      \
        if (!::merrow::test::PulseAudioServer::instance().ensureStarted())                    \
            GTEST_SKIP() << ::merrow::test::PulseAudioServer::instance().error().toStdString(); \
    } while (0)

// Runs the event loop until `done()` or the limit; true when done.
template <typename F>
bool waitUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Runs a task to its end on the event loop, bounded; rethrows its failure.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
        try {
            value = co_await inner;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto started = runner(std::move(task));
    if (!waitUntil([&] { return done; }, limit))
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    runTask(wrapped(std::move(task)), limit);
}

} // namespace merrow::test
