#include "models/messenger/request_phone_number_options.h"

#include <stdexcept>

namespace merrow {

const QStringList &RequestPhoneNumberOptions::options()
{
    static const QStringList list = {QStringLiteral("English"), QStringLiteral("Ukrainian"),
                                     QStringLiteral("Bulgarian"), QStringLiteral("Russian")};
    return list;
}

QString RequestPhoneNumberOptions::getMessage(const QString &option)
{
    static const QString english =
        QStringLiteral("Please, press the button in the chat menu to share your contact info");
    if (option == QLatin1String("English") || option == QLatin1String("Bulgarian"))
        return english;
    if (option == QLatin1String("Ukrainian"))
        return QStringLiteral("Будь ласка, натисніть на кнопку в меню чату, щоб поділитися вашими контактними даними");
    if (option == QLatin1String("Russian"))
        return QStringLiteral("Пожалуйста, нажмите на кнопку в меню чата, чтобы поделиться вашими контактными данными");
    throw std::invalid_argument("Unknown option: " + option.toStdString());
}

} // namespace merrow
