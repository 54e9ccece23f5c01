#include "api/translatable_error.h"

#include "core/app_logs.h"

namespace merrow {

const std::map<QString, TranslatableError> &ErrorMapper::errorMap()
{
    static const QString wrongNumber =
        QStringLiteral("Invalid sender or recipient number. Please try again or contact ");
    static const QString tryAgain = QStringLiteral("An error has occurred, please try again or contact ");
    static const std::map<QString, TranslatableError> map = {
        {QStringLiteral("Invalid from"), {wrongNumber, true}},
        {QStringLiteral("Invalid to"), {wrongNumber, true}},
        {QStringLiteral("Validation error"), {wrongNumber, true}},
        {QStringLiteral("This number does not exist or does not support sms"),
         {QStringLiteral("The number from which an attempt was made to send SMS does not support sending SMS or has "
                         "been deleted from the project. Please contact "),
          true}},
        {QStringLiteral("Manager not found"),
         {QStringLiteral("Your user has been removed from the current project. Please contact "), true}},
        {QStringLiteral("Authorization error"), {tryAgain, true}},
        {QStringLiteral("Unauthorized ip"), {tryAgain, true}},
        {QStringLiteral("Too many messages for this number"),
         {QStringLiteral("The limit for sending SMS messages from this number has been reached. Please contact "),
          true}},
        {QStringLiteral("Project does not have enough money"),
         {QStringLiteral("There are not enough funds on the project balance to send SMS messages. Please contact the "
                         "project administrator."),
          false}},
        {QStringLiteral("Text too long"), {QStringLiteral("Maximum SMS message length reached."), false}},
    };
    return map;
}

TranslatableError TranslatableError::getErrorByException(std::exception_ptr error)
{
    // The exceptions' own texts are their text forms: the bare message of an ExtendedException,
    // "Exception: " and the message of a MessageException.
    const QString text = exceptionText(error);
    const auto &map = ErrorMapper::errorMap();
    if (auto it = map.find(text); it != map.end())
        return it->second;
    return TranslatableError{text, false};
}

} // namespace merrow
