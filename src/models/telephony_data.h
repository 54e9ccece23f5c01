#pragma once

#include <QString>

#include <optional>

namespace merrow {

// What is known about the other party of one phone number while the manager is signed in.
// Replaced as a whole, never changed in place.
struct TelephonyData {
    QString clientId;                     // web client id in the visitor analytics; empty when unknown
    QString from;                         // calling line of an outbound call, as the channel reports it
    QString to;                           // called line of an inbound call, as the channel reports it
    QString name;                         // a CRM name when known, else the number's key
    std::optional<QString> organizations; // CRM organisation names

    bool operator==(const TelephonyData &) const = default;
};

// The key the caller data of `number` is kept under: a SIP user name (starting with a Latin letter)
// is its own key; any other number is reduced to its digits (between the first two stars when it
// has any).
QString telephonyDataKey(const QString &number);

} // namespace merrow
