#pragma once

#include "core/app_logs.h"

#include <QStringList>

#include <cstdio>
#include <functional>

namespace merrow::test {

// Captures the logger's lines (debug mode on) for the life of the object, then puts the logger back.
// MERROW_TEST_ECHO_LOG=1 also prints every line to stderr.
class LogCapture {
public:
    // What the capture keeps: every line, or none (a long run that only watches lines through
    // onLine and must not grow with them).
    enum class Keep { lines, nothing };

    explicit LogCapture(Keep keep = Keep::lines)
    {
        log().resetForTesting();
        log().ensureInitialized(true);
        const bool echo = qEnvironmentVariableIsSet("MERROW_TEST_ECHO_LOG");
        log().setSinkForTesting([this, echo, keep](const QString &line) {
            if (keep == Keep::lines)
                m_lines.append(line);
            if (onLine)
                onLine(line);
            if (echo)
                std::fprintf(stderr, "%s\n", qPrintable(line));
        });
    }
    ~LogCapture() { log().resetForTesting(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    // Lines whose text contains `part`.
    QStringList matching(const QString &part) const { return m_lines.filter(part); }
    bool contains(const QString &part) const { return !matching(part).isEmpty(); }
    // Lines at error level ("[E]") whose text contains `part`.
    int errors(const QString &part = {}) const { return count(QStringLiteral("[E]"), part); }
    int warnings(const QString &part = {}) const { return count(QStringLiteral("[W]"), part); }
    int count(const QString &level, const QString &part) const
    {
        int n = 0;
        for (const QString &line : m_lines)
            n += line.startsWith(level) && line.contains(part) ? 1 : 0;
        return n;
    }
    void clear() { m_lines.clear(); }

    // Called with each line as it is written.
    std::function<void(const QString &line)> onLine;

private:
    QStringList m_lines;
};

} // namespace merrow::test
