/*
 * Formats log lines, masks secrets in their message and error text, and sends them to the right
 * output. d, w, e and reportUncaught all go through write, which picks the path from the logger's
 * state: Qt's debug output before ensureInitialized has finished, nothing outside debug mode,
 * otherwise the test sink or else stdout and the log file. Some errors also go to the error
 * reporter, which is called separately from write and so doesn't depend on a line being written.
 */
#include "core/app_logs.h"

#include "core/error_reporter.h"
#include "core/stack_trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtDebug>

#include <chrono>
#include <cstdio>

namespace merrow {

QString logLevelLabel(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose:
        return QStringLiteral("[V]");
    case LogLevel::debug:
        return QStringLiteral("[D]");
    case LogLevel::info:
        return QStringLiteral("[I]");
    case LogLevel::warning:
        return QStringLiteral("[W]");
    case LogLevel::error:
        return QStringLiteral("[E]");
    case LogLevel::wtf:
        return QStringLiteral("[WTF]");
    }
    return {};
}

// Masks the message and the error itself, so write passes them in raw.
QString formatLogLine(LogLevel level, const QDateTime &localTime, int microseconds, const QString &message,
                      const std::optional<QString> &error)
{
    QString time = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // localTime already prints the milliseconds, so only the last three digits are added: 123456
    // gives ".123" and then "456", 123007 gives "007", and 123000 adds nothing.
    if (microseconds % 1000 != 0)
        time += QStringLiteral("%1").arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
    QString line = logLevelLabel(level) + QStringLiteral(" TIME: ") + time + QLatin1Char(' ') + redactSecrets(message);
    if (error)
        line += QStringLiteral("  ERROR: ") + redactSecrets(*error);
    return line;
}

// Runs three patterns one after the other, each keeping the name and putting *** in place of the
// value: "token": "abc" becomes "token": "***", and token=abc&x=1 becomes token=***&x=1. A new
// secret name must be added to the list to be masked in the first two forms; the header pattern
// has its own list.
QString redactSecrets(const QString &text)
{
    // The patterns match whole names only. The underscore counts as a word character, so "token"
    // doesn't match inside access_token=, which therefore needs its own entry.
    static const QString names = QStringLiteral(
        "password|qelPassword|pass|passwd|digest|hash|token|apiToken|apitoken|kongAuthKey|auth-key|auth_key|"
        "authKey|apikey|api_key|apiKey|secret|access_token|refresh_token");
    // "name": "value" in JSON texts.
    static const QRegularExpression jsonValue(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"").arg(names),
        QRegularExpression::CaseInsensitiveOption);
    // name=value in queries and KEY=value texts.
    static const QRegularExpression queryValue(QStringLiteral("\\b((?:%1)=)[^&\\s\"']*").arg(names),
                                               QRegularExpression::CaseInsensitiveOption);
    // Header lines: "Authorization: Bearer x", "auth-key: x", "apikey: x".
    static const QRegularExpression headerValue(
        QStringLiteral(
            "\\b((?:Authorization|Proxy-Authorization|auth-key|apikey|x-api-key)\\s*:\\s*)(?!\\s*\")[^\\r\\n,}]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(jsonValue, QStringLiteral("\\1\"***\""));
    out.replace(queryValue, QStringLiteral("\\1***"));
    out.replace(headerValue, QStringLiteral("\\1***"));
    return out;
}

// Rethrows the pointer because that is the only way to get at the exception's type. A null pointer
// gives an empty text.
QString exceptionText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

// Defined here so that the header needs no QFile. shared_ptr can hold the incomplete type there
// because make_shared fixes the deleter where the type is complete.
struct AppLogs::File {
    QFile file;
};

AppLogs &AppLogs::instance()
{
    static AppLogs logs;
    return logs;
}

// Drops the old file first, so a repeated call starts afresh. If the first call throws,
// m_debugMode is already set but m_initialized is not: lines then go to Qt's debug output, and w
// and e pass errors to the reporter.
void AppLogs::ensureInitialized(bool debugMode)
{
    m_debugMode = debugMode;
    m_file.reset();
    m_logFilePath.reset();
    bool ownerOnly = true;
    if (debugMode) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString path = documents + QStringLiteral("/appLogs.txt");
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw std::runtime_error("cannot create the folder of " + path.toStdString());
        auto file = std::make_shared<File>();
        file->file.setFileName(path);
        if (!file->file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("cannot open " + path.toStdString() + ": "
                                     + file->file.errorString().toStdString());
        // The log tells what the manager did and with whom: for the owner's eyes only.
        ownerOnly = file->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_file = std::move(file);
        m_logFilePath = path;
    }
    // Set before the first line is logged, so that line goes through the new writer. The
    // permission warning waits until here for the same reason.
    m_initialized = true;
    d(QStringLiteral("AppLogs:ensureInitialized"));
    if (!ownerOnly)
        w(QStringLiteral("AppLogs:ensureInitialized the log file can't be made readable by its owner only"));
}

void AppLogs::resetForTesting()
{
    m_initialized = false;
    m_debugMode = false;
    m_file.reset();
    m_logFilePath.reset();
    m_testSink = nullptr;
}

void AppLogs::write(LogLevel level, const QString &message, const std::optional<QString> &error, const QString &stack)
{
    if (!m_initialized) {
        // Before the writer exists: the platform's developer log.
        QString line = redactSecrets(message);
        if (error)
            line += QStringLiteral("  ERROR: ") + redactSecrets(*error);
        if (!stack.isEmpty())
            line += QLatin1Char('\n') + stack;
        qDebug().noquote() << line;
        return;
    }
    if (!m_debugMode)
        return; // dropped before anything is formatted
    // Both values come from one reading of the clock, so the milliseconds in the time and the
    // microseconds added to it belong to the same moment.
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const QString line = formatLogLine(level, local, static_cast<int>(micros), message, error);
    // The sink gets the finished, masked line, but only after ensureInitialized in debug mode; the
    // earlier returns apply to tests too.
    if (m_testSink) {
        m_testSink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stdout, "%s\n", bytes.constData());
    std::fflush(stdout);
    if (m_file) {
        // A failed write is told on stderr, since logging it here would come back to the same
        // failing file. m_logFilePath is set together with m_file, so it can be read.
        if (m_file->file.write(bytes + '\n') < 0 || !m_file->file.flush())
            std::fprintf(stderr, "AppLogs: cannot write %s: %s\n", qPrintable(*m_logFilePath),
                         qPrintable(m_file->file.errorString()));
    }
}

void AppLogs::d(const QString &message, std::optional<QString> error, const QString &stack)
{
    write(LogLevel::debug, message, error, stack);
}

void AppLogs::w(const QString &message, std::optional<QString> error, const QString &stack)
{
    write(LogLevel::warning, message, error, stack);
    // Before the logger exists, a warning with an error reaches error reporting in debug mode.
    if (!m_initialized && m_debugMode && error && m_reporter)
        m_reporter->capture(ErrorReport{QStringLiteral("warning"), *error, stack.split('\n'), message});
}

void AppLogs::e(const QString &message, const QString &error, const QString &stack)
{
    write(LogLevel::error, message, error, stack);
    // Once the logger is initialized this method only logs. reportUncaught has no such condition
    // and calls the reporter in either state.
    if (!m_initialized && m_reporter)
        m_reporter->capture(ErrorReport{QStringLiteral("error"), error, stack.split('\n'), message});
}

void AppLogs::e(const QString &message, std::exception_ptr error)
{
    e(message, exceptionText(error), captureStackTrace(2).join('\n'));
}

// Builds one report and uses it for both the log and the reporter, so the two agree. The reporter
// gets it even when write drops the line outside debug mode.
void AppLogs::reportUncaught(const QString &label, std::exception_ptr error)
{
    const ErrorReport report = [&] {
        ErrorReport r = describeException(error, label);
        r.stack = captureStackTrace(2);
        return r;
    }();
    write(LogLevel::error, label, report.message, report.stack.join('\n'));
    if (m_reporter)
        m_reporter->capture(report);
}

} // namespace merrow
