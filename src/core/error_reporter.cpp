/*
 * Turns a held exception into report fields by rethrowing it and seeing which handler catches it.
 */
#include "core/error_reporter.h"

#include <typeinfo>

namespace merrow {

ErrorReport describeException(std::exception_ptr error, const QString &label)
{
    ErrorReport report;
    report.label = label;
    try {
        if (error)
            std::rethrow_exception(error);
        // Reached only when error is null: rethrowing never returns, so such a report has an empty
        // message.
        report.type = QStringLiteral("unknown");
    } catch (const std::exception &e) {
        report.type = QString::fromLatin1(typeid(e).name());
        report.message = QString::fromUtf8(e.what());
    } catch (...) {
        report.type = QStringLiteral("unknown");
        report.message = QStringLiteral("non-standard exception");
    }
    return report;
}

} // namespace merrow
