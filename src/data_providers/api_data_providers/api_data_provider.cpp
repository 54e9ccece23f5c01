/*
 * Holds what server providers share: a check that turns an error reply into an exception, and the
 * logging and classifying of whatever failure call() catches.
 */
#include "data_providers/api_data_providers/api_data_provider.h"

#include "api/api_exception.h"
#include "core/clock.h"
#include "core/stack_trace.h"

namespace merrow {

APIDataProvider::APIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl)
    : m_client(std::move(client)), m_apiBaseUrl(std::move(apiBaseUrl))
{}

APIDataProvider::~APIDataProvider() = default;

QString APIDataProvider::getDateFrom(int days, const DateEnv &env)
{
    log().d(QStringLiteral("APIDataProvider:getDateFrom"));
    return DateHelper::dateFrom(days, env);
}

void APIDataProvider::throwIfErrorReply(const Json &reply)
{
    auto it = reply.find("error");
    if (it == reply.end())
        return;
    // {"error": {"message": "x"}} throws ErrorResponse("x"); an "error" that is not an object,
    // null included, throws JsonReadError instead.
    throw ErrorResponse(json_read::text(json_read::object(*it, "error"), "message"));
}

QString APIDataProvider::logAndClassify(const QString &label, std::exception_ptr error, LogLevel level)
{
    const QString text = exceptionText(error);
    // Skips two frames, the capturing one and this one; the trace shows where the failure was
    // caught, not where it was thrown.
    const QString stack = captureStackTrace(2).join(QLatin1Char('\n'));
    if (level == LogLevel::error)
        log().e(label, text, stack);
    else if (level == LogLevel::warning)
        log().w(label, text, stack);
    else
        log().d(label, text, stack);
    return ApiResponse::error(error).exception->message();
}

} // namespace merrow
