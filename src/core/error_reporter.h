#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <optional>

namespace merrow {

struct ErrorReportUser {
    QString id; // project id
    QString username;
    QString sipLogin;
    bool operator==(const ErrorReportUser &) const = default;
};

// An error as error reporting receives it.
struct ErrorReport {
    QString type; // exception type or "fatal"
    QString message;
    QStringList stack; // innermost frame first
    QString label;     // where it was caught, e.g. "CoreBloc:_onVersion"
};

// Client of the error-tracking service. Disabled clients accept everything and send nothing.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual bool isEnabled() const = 0;
    virtual void capture(const ErrorReport &report) = 0;
    virtual void setUser(std::optional<ErrorReportUser> user) = 0;
    virtual void setContext(const QString &name, const nlohmann::ordered_json &value) = 0;
    // Waits (bounded) until queued reports are sent; used before the process ends.
    virtual void flush(std::chrono::milliseconds timeout) = 0;
};

// Describes an exception for a report: its type name and text.
ErrorReport describeException(std::exception_ptr error, const QString &label = {});

// A reporter that drops everything (no DSN configured).
class NullErrorReporter final : public ErrorReporter {
public:
    bool isEnabled() const override { return false; }
    void capture(const ErrorReport &) override {}
    void setUser(std::optional<ErrorReportUser>) override {}
    void setContext(const QString &, const nlohmann::ordered_json &) override {}
    void flush(std::chrono::milliseconds) override {}
};

} // namespace merrow
