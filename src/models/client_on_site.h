#pragma once

#include "core/json_read.h"

#include <QString>

namespace merrow {

// One visitor on the company's web site now, as the real-time visitor analytics reports them.
struct ClientOnSite {
    QString fio;                   // "fio": the visitor's name; null reads as empty
    QString phone;                 // "userfield": the phone number as the service has it
    QString lastShowedPage;        // "current_page": the page the visitor is on
    QString googleClientId;        // "client_id": the visitor's web client id
    long long sessionDuration = 0; // "session_duration", seconds

    bool operator==(const ClientOnSite &) const = default;

    QString getDuration() const;
    QString getClearedPhoneNumber() const;
    // The name, or the formatted phone when there is no name.
    QString getClientTitle() const;

    // Strict: "userfield", "current_page", "client_id" and "pages" texts, "fio" a text or null,
    // "session_duration" an integer, "calldate" the text of a whole number of seconds since the
    // epoch within the range of a date. "pages" and "calldate" are checked, not kept.
    static ClientOnSite fromJson(const Json &json);
};

} // namespace merrow
