#pragma once

#include "core/json_read.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace merrow {

struct Settings;

// A department of the manager in one project (as the sign-in reply lists it).
struct Department {
    long long id = 0;
    QString name;

    bool operator==(const Department &) const = default;

    Json toJson() const;
    static Department fromJson(const Json &json);
};

// One project of the manager as the sign-in call returns it.
struct Account {
    long long id = 0;    // project id; also the notification channel id and "x-project-id"
    QString kongAuthKey; // sent as "auth-key" / "apikey" by the directory and analytics calls
    QString employeeFio;
    std::optional<QString> veskId; // messenger id; none without messenger access
    QString extensionNumber;
    long long staffId = 0;
    long long userId = 0;
    QString server;
    QString registrationServer; // SIP server host
    QString host;
    std::vector<Department> departments;
    QStringList sipForQel; // SIP logins usable here
    std::optional<QString> apiToken;
    bool crmIntegrationExists = false;
    // That account's settings document as the sign-in reply carries it (base64). Read only: never
    // written by toJson; null when the record did not come from a sign-in reply.
    std::shared_ptr<const Settings> settings;

    // Field by field; the settings documents are compared by value.
    bool operator==(const Account &other) const;

    Json toJson() const;
    // Strict: required keys with their exact types; "veskId" and "apiToken" may be absent or null,
    // "crmIntegrationExists" absent or null is false; "sipForQel" items may be texts or numbers
    // (numbers become their decimal text); "settings" is read with Settings::fromBase64.
    static Account fromJson(const Json &json);
};

} // namespace merrow
