#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace merrow {

// ---------------------------------------------------------------------------------------------
// Failures raised below the classification: what the HTTP client and the reply readers throw.
// ---------------------------------------------------------------------------------------------

// A transport failure of the HTTP client, by kind. `badResponse` is a reply outside 200..299
// and carries its status and body.
class HttpTransportError : public std::runtime_error {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        unknown
    };

    HttpTransportError(Kind kind, const QString &detail, int status = 0, QByteArray body = {});

    Kind kind() const { return m_kind; }
    // The HTTP status of a bad response; 0 when there was no reply or no status.
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    static const char *kindName(Kind kind);

private:
    Kind m_kind;
    int m_status;
    QByteArray m_body;
};

// A reply of an unexpected shape: a body that is not JSON at all (an HTML page, plain text) or
// JSON of another type than the caller needs. Classified like a type mismatch.
class ReplyShapeError : public std::runtime_error {
public:
    explicit ReplyShapeError(const std::string &what) : std::runtime_error(what) {}
};

// A body that says it is JSON but cannot be parsed.
class ReplyFormatError : public std::runtime_error {
public:
    explicit ReplyFormatError(const std::string &what) : std::runtime_error(what) {}
};

// ---------------------------------------------------------------------------------------------
// The classified failures shown to the manager.
// ---------------------------------------------------------------------------------------------

enum class ApiErrorKind {
    errorResponse,
    unableToProcess,
    noInternetConnection,
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    requestCancelled,
    serviceUnavailable,
    unauthorizedRequest,
    notFound,
    requestTimeout,
    conflict,
    tooManyRequests,
    internalServerError,
    unexpectedError,
    formatException
};

// A failed API call with a text for the manager (translated, except the server's own texts).
class ApiException : public std::exception {
public:
    ~ApiException() override = default;

    ApiErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }
    // Throws this exception as its own class.
    [[noreturn]] virtual void raise() const = 0;
    // A copy of the same class.
    virtual std::shared_ptr<const ApiException> clone() const = 0;

    // The classified form of any failure (the order of the checks matters):
    // a type mismatch or a reply of an unexpected shape -> UnableToProcess; a transport failure by
    // its kind (a bad response by its status); a JSON syntax error -> FormatException;
    // anything else -> UnexpectedError. Never throws.
    static std::shared_ptr<const ApiException> handleException(std::exception_ptr error);
    // The class for an HTTP status outside 200..299 (0: no reply or no status).
    static std::shared_ptr<const ApiException> handleExceptionResponse(int status);

protected:
    ApiException(ApiErrorKind kind, QString message);

private:
    ApiErrorKind m_kind;
    QString m_message;
    std::string m_what;
};

// The server's own error message, as received (not translated).
class ErrorResponse final : public ApiException {
public:
    explicit ErrorResponse(QString serverMessage) : ApiException(ApiErrorKind::errorResponse, std::move(serverMessage))
    {}
    [[noreturn]] void raise() const override { throw *this; }
    std::shared_ptr<const ApiException> clone() const override { return std::make_shared<ErrorResponse>(*this); }
};

#define MERROW_API_EXCEPTION(Name)                                                                                     \
    class Name final : public ApiException {                                                                           \
    public:                                                                                                            \
        Name();                                                                                                        \
        [[noreturn]] void raise() const override { throw *this; }                                                      \
        std::shared_ptr<const ApiException> clone() const override { return std::make_shared<Name>(*this); }           \
    };

MERROW_API_EXCEPTION(UnableToProcess)
MERROW_API_EXCEPTION(NoInternetConnection)
MERROW_API_EXCEPTION(ConnectTimeout)
MERROW_API_EXCEPTION(SendTimeout)
MERROW_API_EXCEPTION(ReceiveTimeout)
MERROW_API_EXCEPTION(BadCertificate)
MERROW_API_EXCEPTION(RequestCancelled)
MERROW_API_EXCEPTION(ServiceUnavailable)
MERROW_API_EXCEPTION(UnauthorizedRequest)
MERROW_API_EXCEPTION(NotFound)
MERROW_API_EXCEPTION(RequestTimeout)
MERROW_API_EXCEPTION(Conflict)
MERROW_API_EXCEPTION(TooManyRequests)
MERROW_API_EXCEPTION(InternalServerError)
MERROW_API_EXCEPTION(UnexpectedError)
MERROW_API_EXCEPTION(FormatException)

#undef MERROW_API_EXCEPTION

// The result of a call as the data providers keep it: the classified failure.
struct ApiResponse {
    std::shared_ptr<const ApiException> exception;

    // Keeps `error` when it already is an ApiException (ErrorResponse included), otherwise
    // stores its classified form.
    static ApiResponse error(std::exception_ptr error);
};

// ---------------------------------------------------------------------------------------------
// What the data providers throw towards controllers and views.
// ---------------------------------------------------------------------------------------------

// A failure with a message for the manager; its text reads "Exception: " and the message.
class MessageException : public std::exception {
public:
    explicit MessageException(QString message);
    const QString &message() const { return m_message; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// A failure whose text is the bare message (the SMS error table matches these texts).
class ExtendedException : public std::exception {
public:
    explicit ExtendedException(QString message);
    const QString &message() const { return m_message; }
    QString text() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

} // namespace merrow
