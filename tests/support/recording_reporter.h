/*
 * Lets a test see what was sent to the error reporter: reports pile up in call order, while the
 * user and each named context keep only the latest value. Flushing does nothing, as nothing is
 * queued.
 */
#pragma once

#include "core/error_reporter.h"

#include <map>
#include <vector>

namespace merrow::test {

// An error reporter that keeps what it is given.
struct RecordingReporter : ErrorReporter {
    std::vector<ErrorReport> reports;
    std::optional<ErrorReportUser> user;
    std::map<QString, nlohmann::ordered_json> contexts;
    bool isEnabled() const override { return true; }
    void capture(const ErrorReport &report) override { reports.push_back(report); }
    void setUser(std::optional<ErrorReportUser> u) override { user = std::move(u); }
    void setContext(const QString &name, const nlohmann::ordered_json &value) override { contexts[name] = value; }
    void flush(std::chrono::milliseconds) override {}
};

} // namespace merrow::test
