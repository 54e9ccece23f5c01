#include "api/api_exception.h"

#include "core/json_read.h"
#include "core/translations.h"

namespace merrow {

HttpTransportError::HttpTransportError(Kind kind, const QString &detail, int status, QByteArray body)
    : std::runtime_error(std::string(kindName(kind)) + (detail.isEmpty() ? "" : ": " + detail.toStdString())),
      m_kind(kind), m_status(status), m_body(std::move(body))
{}

const char *HttpTransportError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectionTimeout:
        return "connection timeout";
    case Kind::sendTimeout:
        return "send timeout";
    case Kind::receiveTimeout:
        return "receive timeout";
    case Kind::badCertificate:
        return "bad certificate";
    case Kind::badResponse:
        return "bad response";
    case Kind::cancelled:
        return "cancelled";
    case Kind::connectionError:
        return "connection error";
    case Kind::unknown:
        return "unknown transport failure";
    }
    return "transport failure";
}

ApiException::ApiException(ApiErrorKind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toStdString())
{}

#define MERROW_API_EXCEPTION_TEXT(Name, kindValue, english)                                                            \
    Name::Name() : ApiException(ApiErrorKind::kindValue, tr(english))                                                  \
    {}

MERROW_API_EXCEPTION_TEXT(UnableToProcess, unableToProcess, "Unable to process the data")
MERROW_API_EXCEPTION_TEXT(NoInternetConnection, noInternetConnection, "No internet connection")
MERROW_API_EXCEPTION_TEXT(ConnectTimeout, connectTimeout, "Connection request timeout")
MERROW_API_EXCEPTION_TEXT(SendTimeout, sendTimeout, "Send timeout in connection with API server")
MERROW_API_EXCEPTION_TEXT(ReceiveTimeout, receiveTimeout, "Connection receive timeout")
MERROW_API_EXCEPTION_TEXT(BadCertificate, badCertificate, "Invalid SSL certificate")
MERROW_API_EXCEPTION_TEXT(RequestCancelled, requestCancelled, "Request Cancelled")
MERROW_API_EXCEPTION_TEXT(ServiceUnavailable, serviceUnavailable, "Service unavailable")
MERROW_API_EXCEPTION_TEXT(UnauthorizedRequest, unauthorizedRequest, "Unauthorized request error occurred")
MERROW_API_EXCEPTION_TEXT(NotFound, notFound, "Not found request error occurred")
MERROW_API_EXCEPTION_TEXT(RequestTimeout, requestTimeout, "Connection request timeout")
MERROW_API_EXCEPTION_TEXT(Conflict, conflict, "Error due to a conflict")
MERROW_API_EXCEPTION_TEXT(TooManyRequests, tooManyRequests, "Too many requests")
MERROW_API_EXCEPTION_TEXT(InternalServerError, internalServerError, "Internal Server Error")
MERROW_API_EXCEPTION_TEXT(UnexpectedError, unexpectedError, "Unexpected error occurred")
MERROW_API_EXCEPTION_TEXT(FormatException, formatException, "Format error occurred")

#undef MERROW_API_EXCEPTION_TEXT

std::shared_ptr<const ApiException> ApiException::handleExceptionResponse(int status)
{
    switch (status) {
    case 400:
    case 401:
    case 403:
        return std::make_shared<UnauthorizedRequest>();
    case 404:
        return std::make_shared<NotFound>();
    case 408:
        return std::make_shared<RequestTimeout>();
    case 409:
        return std::make_shared<Conflict>();
    case 429:
        return std::make_shared<TooManyRequests>();
    case 500:
        return std::make_shared<InternalServerError>();
    case 503:
        return std::make_shared<ServiceUnavailable>();
    default:
        return std::make_shared<UnexpectedError>();
    }
}

static std::shared_ptr<const ApiException> fromTransport(const HttpTransportError &e)
{
    using Kind = HttpTransportError::Kind;
    switch (e.kind()) {
    case Kind::connectionTimeout:
        return std::make_shared<ConnectTimeout>();
    case Kind::sendTimeout:
        return std::make_shared<SendTimeout>();
    case Kind::receiveTimeout:
        return std::make_shared<ReceiveTimeout>();
    case Kind::badCertificate:
        return std::make_shared<BadCertificate>();
    case Kind::badResponse:
        return ApiException::handleExceptionResponse(e.status());
    case Kind::cancelled:
        return std::make_shared<RequestCancelled>();
    case Kind::connectionError:
        return std::make_shared<NoInternetConnection>();
    case Kind::unknown:
        return std::make_shared<ServiceUnavailable>();
    }
    return std::make_shared<ServiceUnavailable>();
}

std::shared_ptr<const ApiException> ApiException::handleException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.clone(); // already classified
    } catch (const JsonReadError &e) {
        // A field of the wrong type is a mismatch of shapes; a missing one is an unexpected reply.
        if (e.kind() == JsonReadError::Kind::wrongType)
            return std::make_shared<UnableToProcess>();
        return std::make_shared<UnexpectedError>();
    } catch (const ReplyShapeError &) {
        return std::make_shared<UnableToProcess>();
    } catch (const nlohmann::json::type_error &) {
        return std::make_shared<UnableToProcess>();
    } catch (const HttpTransportError &e) {
        return fromTransport(e);
    } catch (const ReplyFormatError &) {
        return std::make_shared<FormatException>();
    } catch (const nlohmann::json::parse_error &) {
        return std::make_shared<FormatException>();
    } catch (...) {
        return std::make_shared<UnexpectedError>();
    }
    return std::make_shared<UnexpectedError>();
}

ApiResponse ApiResponse::error(std::exception_ptr error)
{
    return ApiResponse{ApiException::handleException(std::move(error))};
}

MessageException::MessageException(QString message) : m_message(std::move(message)), m_what(text().toStdString())
{}

ExtendedException::ExtendedException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString())
{}

} // namespace merrow
