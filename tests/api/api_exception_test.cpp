/*
 * Follows a failure from the raised exception to the text a user reads.
 * ApiException::handleException() and ApiResponse::error() classify a std::exception_ptr into a
 * kind and an English message, and TranslatableError::getErrorByException() turns a failure's text
 * into the text to show plus a flag for a link. The last test collects texts from both steps and
 * looks each one up in the translation tables of the source tree. The English texts are therefore
 * lookup keys as well as messages, so a changed word here has to be changed in the tables too.
 */
#include "support/api_test_support.h"

#include "api/translatable_error.h"
#include "core/json_read.h"
#include "core/translations.h"

using namespace merrow;
using namespace merrow::test;

namespace {

// Wraps an error in the std::exception_ptr that the classifiers take, with no throw and catch in
// each test. E is deduced from the argument, so the stored exception has exactly the class named
// at the call and can be caught by that class.
template <class E>
std::exception_ptr failure(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

// The classification of failures as the HTTP client and the readers raise them.
TEST(ApiExceptionHandle, ClassifiesTransportFailuresAndReaderErrors)
{
    using Kind = HttpTransportError::Kind;
    // A bad response is classified by its status: 401 becomes unauthorizedRequest, while 0,
    // meaning no status, ends as unexpectedError. The reader's two errors also part ways, since a
    // field of the wrong type is unableToProcess but a missing one is unexpectedError. The last
    // row holds an int, which a handler for std::exception alone would let through.
    const struct {
        const char *name;
        std::exception_ptr error;
        ApiErrorKind kind;
        const char *text;
    } cases[] = {
        {"connect timeout", failure(HttpTransportError(Kind::connectionTimeout, {})), ApiErrorKind::connectTimeout,
         "Connection request timeout"},
        {"send timeout", failure(HttpTransportError(Kind::sendTimeout, {})), ApiErrorKind::sendTimeout,
         "Send timeout in connection with API server"},
        {"receive timeout", failure(HttpTransportError(Kind::receiveTimeout, {})), ApiErrorKind::receiveTimeout,
         "Connection receive timeout"},
        {"bad certificate", failure(HttpTransportError(Kind::badCertificate, {})), ApiErrorKind::badCertificate,
         "Invalid SSL certificate"},
        {"bad response 401", failure(HttpTransportError(Kind::badResponse, {}, 401)), ApiErrorKind::unauthorizedRequest,
         "Unauthorized request error occurred"},
        {"bad response without status", failure(HttpTransportError(Kind::badResponse, {}, 0)),
         ApiErrorKind::unexpectedError, "Unexpected error occurred"},
        {"cancelled", failure(HttpTransportError(Kind::cancelled, {})), ApiErrorKind::requestCancelled,
         "Request Cancelled"},
        {"connection error", failure(HttpTransportError(Kind::connectionError, {})), ApiErrorKind::noInternetConnection,
         "No internet connection"},
        {"unknown transport", failure(HttpTransportError(Kind::unknown, {})), ApiErrorKind::serviceUnavailable,
         "Service unavailable"},
        {"field of wrong type", failure(JsonReadError(JsonReadError::Kind::wrongType, "result")),
         ApiErrorKind::unableToProcess, "Unable to process the data"},
        {"missing field", failure(JsonReadError(JsonReadError::Kind::missing, "result")), ApiErrorKind::unexpectedError,
         "Unexpected error occurred"},
        {"reply of another shape", failure(ReplyShapeError("html")), ApiErrorKind::unableToProcess,
         "Unable to process the data"},
        {"broken json", failure(ReplyFormatError("syntax")), ApiErrorKind::formatException, "Format error occurred"},
        {"anything else", failure(std::runtime_error("boom")), ApiErrorKind::unexpectedError,
         "Unexpected error occurred"},
        {"not an exception", std::make_exception_ptr(42), ApiErrorKind::unexpectedError, "Unexpected error occurred"},
    };
    for (const auto &c : cases) {
        // All rows share the same two expectations, so the row's name in the trace is what tells
        // which one failed.
        SCOPED_TRACE(c.name);
        const auto classifiedError = ApiException::handleException(c.error);
        EXPECT_EQ(classifiedError->kind(), c.kind);
        EXPECT_EQ(classifiedError->message(), c.text);
    }
    // A type error of the JSON library (reading a text as a number) is a mismatch of shapes too.
    std::exception_ptr typeError;
    // The library raises this error itself, so the test meets the class that is really thrown. The
    // variable stays null unless get<int>() throws.
    try {
        (void)Json("text").get<int>();
    } catch (...) {
        // std::current_exception() has to be called inside the handler; the pointer then keeps the
        // exception alive after the block ends.
        typeError = std::current_exception();
    }
    EXPECT_EQ(ApiException::handleException(typeError)->kind(), ApiErrorKind::unableToProcess);
}

// An error the server describes itself keeps the server's words as its message instead of getting
// one of the fixed texts.
TEST(ApiExceptionHandle, ApiResponseKeepsClassifiedFailuresAndTheServersText)
{
    const ApiResponse server = ApiResponse::error(failure(ErrorResponse("Manager not found")));
    EXPECT_EQ(server.exception->kind(), ApiErrorKind::errorResponse);
    EXPECT_EQ(server.exception->message(), "Manager not found");
    const ApiResponse conflict = ApiResponse::error(failure(Conflict()));
    EXPECT_EQ(conflict.exception->kind(), ApiErrorKind::conflict);
    // The stored exception is held through a common interface, yet raise() has to throw the
    // concrete class, or callers that catch Conflict would miss it.
    EXPECT_THROW(conflict.exception->raise(), Conflict);
}

// The two forms matter beyond display: an ExtendedException's bare text can equal a key of the
// server message table, while the "Exception: " prefix of a plain failure prevents that.
TEST(ApiExceptionText, PlainFailuresReadExceptionAndTheMessageExtendedOnesTheBareMessage)
{
    EXPECT_EQ(MessageException("Service unavailable").text(), "Exception: Service unavailable");
    // what() returns a pointer into the temporary exception, which lives until the whole
    // comparison is done.
    EXPECT_STREQ(MessageException("Service unavailable").what(), "Exception: Service unavailable");
    EXPECT_EQ(ExtendedException("Text too long").text(), "Text too long");
    EXPECT_EQ(exceptionText(failure(MessageException("x"))), "Exception: x");
}

// Each row sends one server message through the lookup and expects the text to show and whether a
// contact link follows it.
TEST(TranslatableErrorTable, MapsTheTenServerMessagesExactly)
{
    // Shared by three rows. The trailing space separates the text from the link that follows it.
    const QString wrongNumber = "Invalid sender or recipient number. Please try again or contact ";
    const QString tryAgain = "An error has occurred, please try again or contact ";
    const struct {
        const char *server;
        QString text;
        bool link;
    } table[] = {
        {"Invalid from", wrongNumber, true},
        {"Invalid to", wrongNumber, true},
        {"Validation error", wrongNumber, true},
        {"This number does not exist or does not support sms",
         "The number from which an attempt was made to send SMS does not support sending SMS or has been deleted "
         "from the project. Please contact ",
         true},
        {"Manager not found", "Your user has been removed from the current project. Please contact ", true},
        {"Authorization error", tryAgain, true},
        {"Unauthorized ip", tryAgain, true},
        {"Too many messages for this number",
         "The limit for sending SMS messages from this number has been reached. Please contact ", true},
        {"Project does not have enough money",
         "There are not enough funds on the project balance to send SMS messages. Please contact the project "
         "administrator.",
         false},
        {"Text too long", "Maximum SMS message length reached.", false},
    };
    // The rows prove only that the listed messages are mapped; the size check also catches an
    // entry added to the map without a row here.
    EXPECT_EQ(ErrorMapper::errorMap().size(), 10u);
    for (const auto &row : table) {
        SCOPED_TRACE(row.server);
        const TranslatableError error = TranslatableError::getErrorByException(failure(ExtendedException(row.server)));
        EXPECT_EQ(error, (TranslatableError{row.text, row.link}));
        // Ties the flag to the wording: a text with a link ends in a space, and one without, such
        // as "Maximum SMS message length reached.", does not.
        EXPECT_EQ(error.text.endsWith(' '), row.link);
    }
}

// A text that matches no key is still shown as it is, so an unknown server message reaches the
// user in the server's own words.
TEST(TranslatableErrorTable, OtherTextsPassUnchangedWithoutLink)
{
    // A plain failure's text carries the prefix and so matches no key.
    EXPECT_EQ(TranslatableError::getErrorByException(failure(MessageException("Text too long"))),
              (TranslatableError{"Exception: Text too long", false}));
    EXPECT_EQ(TranslatableError::getErrorByException(failure(ExtendedException("Something new"))),
              (TranslatableError{"Something new", false}));
    // Keys are compared exactly, case included.
    EXPECT_EQ(TranslatableError::getErrorByException(failure(ExtendedException("text too long"))),
              (TranslatableError{"text too long", false}));
}

TEST(ApiErrorTexts, EveryTextIsInEveryTranslationTable)
{
    QStringList english;
    // 0 is no HTTP status, so it stands for a reply without a usable one.
    for (const auto &error : {ApiException::handleExceptionResponse(400), ApiException::handleExceptionResponse(404),
                              ApiException::handleExceptionResponse(408), ApiException::handleExceptionResponse(409),
                              ApiException::handleExceptionResponse(429), ApiException::handleExceptionResponse(500),
                              ApiException::handleExceptionResponse(503), ApiException::handleExceptionResponse(0)})
        english << error->message();
    for (const auto kind : {HttpTransportError::Kind::connectionTimeout, HttpTransportError::Kind::sendTimeout,
                            HttpTransportError::Kind::receiveTimeout, HttpTransportError::Kind::badCertificate,
                            HttpTransportError::Kind::cancelled, HttpTransportError::Kind::connectionError})
        english << ApiException::handleException(failure(HttpTransportError(kind, {})))->message();
    english << UnableToProcess().message() << FormatException().message();
    // These texts are read from the map itself, so a new entry is checked here without a change to
    // this test. The texts above are listed by hand.
    for (const auto &[server, error] : ErrorMapper::errorMap())
        english << error.text;
    for (const QString &lang : Translations::supportedLanguages()) {
        SCOPED_TRACE(lang.toStdString());
        QString readError;
        // The path is joined from string literals at compile time, so the tables are read from the
        // source tree and not from the resources built into the program.
        const auto table = Translations::readTable(
            QStringLiteral(MERROW_SOURCE_DIR "/assets/translations/") + lang + QStringLiteral(".json"), &readError);
        // Stops at once, because lookups in a table that could not be read would fail too and hide
        // the cause.
        ASSERT_TRUE(readError.isEmpty()) << readError.toStdString();
        for (const QString &text : english) {
            auto it = table.find(text);
            // Has to be an assertion that ends the test, since the iterator is dereferenced next.
            ASSERT_NE(it, table.end()) << text.toStdString();
            EXPECT_FALSE(it->second.isEmpty());
            // In English a value may equal its key. In another language an equal value means the
            // entry was added but not translated.
            if (lang != "en") {
                EXPECT_NE(it->second, text) << "untranslated: " << text.toStdString();
            }
        }
    }
}
