#pragma once

#include "api/api_client.h"
#include "api/api_exception.h"
#include "core/app_logs.h"
#include "models/helpers/date_helper.h"

#include <QString>

#include <exception>
#include <memory>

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
    // The failure path of every server call: logs the failure under `label` (with its stack),
    // classifies it and throws `Failure` (MessageException unless a call says otherwise) with the
    // classified message.
    template <class Failure = MessageException>
    [[noreturn]] static void fail(const QString &label, std::exception_ptr error, LogLevel level = LogLevel::error)
    {
        throw Failure(logAndClassify(label, error, level));
    }

private:
    // Logs the failure and gives its classified message.
    static QString logAndClassify(const QString &label, std::exception_ptr error, LogLevel level);

    std::unique_ptr<ApiClient> m_client;
    QString m_apiBaseUrl;
};

} // namespace merrow
