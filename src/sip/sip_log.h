#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace merrow::sip {

enum class SipLogLevel { debug, info, warning, error, off };

// Receives the stack's log lines. The application passes its own writer; none means silence.
using SipLogWriter = std::function<void(SipLogLevel level, const QString &message)>;

// The stack's logger: one writer per user agent, one threshold for the whole process.
class SipLog {
public:
    explicit SipLog(SipLogWriter writer = {}) : m_writer(std::move(writer)) {}

    static void setThreshold(SipLogLevel level);
    static SipLogLevel threshold();

    bool enabled(SipLogLevel level) const;
    void d(const QString &message) const { write(SipLogLevel::debug, message); }
    void i(const QString &message) const { write(SipLogLevel::info, message); }
    void w(const QString &message) const { write(SipLogLevel::warning, message); }
    void e(const QString &message) const { write(SipLogLevel::error, message); }
    void write(SipLogLevel level, const QString &message) const;

    // Runs `f` and logs, instead of passing on, any exception: for slots, timers and callbacks.
    template <typename F>
    void guarded(const char *label, F &&f) const noexcept
    {
        try {
            f();
        } catch (const std::exception &error) {
            e(QString::fromLatin1(label) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        } catch (...) {
            e(QString::fromLatin1(label) + QStringLiteral(": unknown error"));
        }
    }

    // A SIP message for a log line, with credentials masked.
    static QString redact(const QString &sipText);

private:
    SipLogWriter m_writer;
};

} // namespace merrow::sip
