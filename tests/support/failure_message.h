#pragma once

#include "api/api_exception.h"
#include "support/wait.h"

#include <QString>

namespace merrow::test {

// The message of the MessageException a started call failed with, or a text in angle brackets that
// says what happened instead (still running, another exception, no failure).
template <class T>
QString failureMessage(const TaskProbe<T> &probe)
{
    if (!probe.wait())
        return QStringLiteral("<still running>");
    try {
        probe.result();
    } catch (const MessageException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<not a MessageException: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no failure>");
}

} // namespace merrow::test
