#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace merrow {

class ErrorReporter;

enum class LogLevel { verbose, debug, info, warning, error, wtf };

// The label a level is written with ("[D]", "[W]", ...).
QString logLevelLabel(LogLevel level);

// One written line: label, "TIME: " and the local time in ISO-8601 (milliseconds, and microseconds
// when they are not zero), the message, and "  ERROR: " with the error's text when an error is given.
QString formatLogLine(LogLevel level, const QDateTime &localTime, int microseconds, const QString &message,
                      const std::optional<QString> &error);

// Masks passwords, tokens, keys and digests in a text before it can reach a log line.
QString redactSecrets(const QString &text);

// The text of an exception for a log line.
QString exceptionText(std::exception_ptr error);

// The process's logger. Lines are written only in debug mode: to the console and appended to
// "appLogs.txt" in the documents folder. Outside debug mode every line is dropped before formatting.
class AppLogs {
public:
    static AppLogs &instance();

    // Builds the writer. In debug mode creates the log file (with its folders); throws when it can't.
    void ensureInitialized(bool debugMode);
    bool isInitialized() const { return m_initialized; }
    bool debugMode() const { return m_debugMode; }
    std::optional<QString> logFilePath() const { return m_logFilePath; }

    void d(const QString &message, std::optional<QString> error = std::nullopt, const QString &stack = {});
    void w(const QString &message, std::optional<QString> error = std::nullopt, const QString &stack = {});
    void e(const QString &message, const QString &error, const QString &stack = {});
    void e(const QString &message, std::exception_ptr error);

    // Reports an error that nothing handled: logged under its label and passed to error reporting.
    void reportUncaught(const QString &label, std::exception_ptr error);

    void setErrorReporter(ErrorReporter *reporter) { m_reporter = reporter; }
    ErrorReporter *errorReporter() const { return m_reporter; }

    // Replaces the outputs (console and file); tests use it to capture lines.
    using Sink = std::function<void(const QString &line)>;
    void setSinkForTesting(Sink sink) { m_testSink = std::move(sink); }
    // Back to the state before ensureInitialized (tests).
    void resetForTesting();

private:
    AppLogs() = default;
    void write(LogLevel level, const QString &message, const std::optional<QString> &error, const QString &stack);

    bool m_initialized = false;
    bool m_debugMode = false;
    std::optional<QString> m_logFilePath;
    struct File;
    std::shared_ptr<File> m_file;
    ErrorReporter *m_reporter = nullptr;
    Sink m_testSink;
};

inline AppLogs &log()
{
    return AppLogs::instance();
}

} // namespace merrow
