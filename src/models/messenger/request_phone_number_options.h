#pragma once

#include <QString>
#include <QStringList>

namespace merrow {

// The texts with which a manager asks a client to share a phone number.
struct RequestPhoneNumberOptions {
    // "English", "Ukrainian", "Bulgarian", "Russian", in this order (shown as they stand).
    static const QStringList &options();
    // The message sent to the client for `option`; throws std::invalid_argument
    // ("Unknown option: " and the option) for any other option.
    static QString getMessage(const QString &option);
};

} // namespace merrow
