#pragma once

#include "api/api_client.h"
#include "api/api_exception.h"
#include "core/app_logs.h"
#include "models/helpers/date_helper.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

namespace merrow {

// Base of every server data provider: its own ApiClient and the API server's address.
class APIDataProvider {
public:
    APIDataProvider(std::unique_ptr<ApiClient> client, QString apiBaseUrl);
    virtual ~APIDataProvider();
    APIDataProvider(const APIDataProvider &) = delete;
    APIDataProvider &operator=(const APIDataProvider &) = delete;

    ApiClient &client() const { return *m_client; }
    const QString &apiBaseUrl() const { return m_apiBaseUrl; }
    // The API server's address followed by `path`.
    QString url(const QString &path) const { return m_apiBaseUrl + path; }

    // The local date of now minus `days` x 24 h, "yyyy-MM-dd": the start of the call-history query.
    static QString getDateFrom(int days, const DateEnv &env);

protected:
    // A reply with the member "error": throws ErrorResponse with the text of "error"."message".
    static void throwIfErrorReply(const Json &reply);

    // The exception a failed server call throws, made from the failure and its classified message.
    using Thrown = std::exception_ptr (*)(std::exception_ptr failure, const QString &message);
    template <class Failure>
    static std::exception_ptr thrownAs(std::exception_ptr, const QString &message)
    {
        return std::make_exception_ptr(Failure(message));
    }
    // How a failed server call is logged and what it throws.
    struct OnFailure {
        LogLevel level = LogLevel::error;
        Thrown thrown = &thrownAs<MessageException>;
    };

    // One server call: logs `label`, runs `body` (a callable giving a QCoro::Task) and gives its
    // result. A failure anywhere in it is logged under `label` with its stack at `onFailure.level`,
    // classified, and thrown as `onFailure.thrown` makes it (MessageException unless a call says
    // otherwise) with the classified message.
    // `body` is kept in this call's frame until its task has finished, so a coroutine lambda may
    // capture copies of what it needs (and `this`); it must not capture references to its caller's
    // locals or parameters, which are gone when the caller returns the task. Inside a coroutine, make
    // the task first and co_await it after: g++ 12 destroys a lambda written inside a co_await
    // expression at the wrong address.
    template <class Body>
    static std::invoke_result_t<Body &> call(QString label, Body body)
    {
        // Not a default argument: clang reads those before OnFailure's member initialisers.
        return call(std::move(label), std::move(body), OnFailure{});
    }
    template <class Body>
    static std::invoke_result_t<Body &> call(QString label, Body body, OnFailure onFailure)
    {
        log().d(label);
        std::exception_ptr failure;
        try {
            co_return co_await body();
        } catch (...) {
            failure = std::current_exception();
        }
        const QString message = logAndClassify(label, failure, onFailure.level);
        std::rethrow_exception(onFailure.thrown(failure, message));
    }

private:
    // Logs the failure and gives its classified message.
    static QString logAndClassify(const QString &label, std::exception_ptr error, LogLevel level);

    std::unique_ptr<ApiClient> m_client;
    QString m_apiBaseUrl;
};

} // namespace merrow
