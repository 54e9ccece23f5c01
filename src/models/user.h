#pragma once

#include "models/account.h"
#include "models/app_status.h"
#include "models/mini_crm_access.h"

#include <QDateTime>

#include <optional>

namespace merrow {

// The signed-in manager: the chosen account plus credentials, the chosen SIP login and the
// availability. Stored under "_user". A user never carries a settings document.
struct User : Account {
    AppStatus appStatus = AppStatus::online;
    QString username;    // the login as typed
    QString password;    // the password as typed
    QString qelPassword; // the SIP password given by the sign-in
    QString qelSip;      // the chosen SIP login
    std::optional<QDateTime> dndUntil;
    std::optional<MiniCrmAccess> miniCrmAccess;

    bool operator==(const User &) const = default;

    // What a sign-in adds to an account; built with designated initialisers.
    struct Fields {
        AppStatus appStatus = AppStatus::online;
        QString username;
        QString password;
        QString qelPassword;
        QString qelSip;
        std::optional<QDateTime> dndUntil;
        std::optional<QString> apiToken;
        bool crmIntegrationExists = false;
        std::optional<MiniCrmAccess> miniCrmAccess;
    };

    // Every account field of `account` but apiToken and crmIntegrationExists, which come from
    // `fields` like the rest; no settings document.
    static User fromAccount(const Account &account, Fields fields);

    // The user's keys first ("appStatus", "username", "password", "qelPassword", "qelSip",
    // "apiToken", "crmIntegrationExists", "dndUntil", "miniCrmAccess"), then the account's.
    Json toJson() const;
    // The account part with Account::fromJson, then: "appStatus" absent or null is online, an index
    // outside 0..3 fails; the four texts required; "dndUntil" ISO-8601 text, absent or null is none;
    // "miniCrmAccess" an object, absent or null is none.
    static User fromJson(const Json &json);
};

} // namespace merrow
