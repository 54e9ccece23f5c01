#include "models/account.h"

#include "core/app_logs.h"
#include "models/settings/settings.h"

namespace merrow {

Json Department::toJson() const
{
    return Json{{"id", id}, {"name", toStd(name)}};
}

Department Department::fromJson(const Json &json)
{
    json_read::object(json, "Department");
    return Department{json_read::integer(json, "id"), json_read::text(json, "name")};
}

bool Account::operator==(const Account &other) const
{
    const bool sameSettings =
        (!settings && !other.settings) || (settings && other.settings && *settings == *other.settings);
    return sameSettings && id == other.id && kongAuthKey == other.kongAuthKey && employeeFio == other.employeeFio
        && veskId == other.veskId && extensionNumber == other.extensionNumber && staffId == other.staffId
        && userId == other.userId && server == other.server && registrationServer == other.registrationServer
        && host == other.host && departments == other.departments && sipForQel == other.sipForQel
        && apiToken == other.apiToken && crmIntegrationExists == other.crmIntegrationExists;
}

static Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}

Json Account::toJson() const
{
    Json departmentList = Json::array();
    for (const Department &department : departments)
        departmentList.push_back(department.toJson());
    Json logins = Json::array();
    for (const QString &login : sipForQel)
        logins.push_back(toStd(login));
    return Json{{"id", id},
                {"kongAuthKey", toStd(kongAuthKey)},
                {"employeeFio", toStd(employeeFio)},
                {"veskId", optionalText(veskId)},
                {"extensionNumber", toStd(extensionNumber)},
                {"staffId", staffId},
                {"userId", userId},
                {"server", toStd(server)},
                {"registrationServer", toStd(registrationServer)},
                {"host", toStd(host)},
                {"departments", std::move(departmentList)},
                {"sipForQel", std::move(logins)},
                {"apiToken", optionalText(apiToken)},
                {"crmIntegrationExists", crmIntegrationExists}};
}

static QStringList readLogins(const Json &json)
{
    QStringList logins;
    for (const Json &item : json_read::listField(json, "sipForQel")) {
        if (item.is_string())
            logins << QString::fromStdString(item.get<std::string>());
        else if (item.is_number_integer())
            logins << QString::number(item.get<long long>());
        else if (item.is_number())
            logins << QString::fromStdString(item.dump());
        else
            throw JsonReadError(JsonReadError::Kind::wrongType, "sipForQel");
    }
    return logins;
}

Account Account::fromJson(const Json &json)
{
    json_read::object(json, "Account");
    Account account;
    account.id = json_read::integer(json, "id");
    account.kongAuthKey = json_read::text(json, "kongAuthKey");
    account.employeeFio = json_read::text(json, "employeeFio");
    account.veskId = json_read::optionalText(json, "veskId");
    account.extensionNumber = json_read::text(json, "extensionNumber");
    account.staffId = json_read::integer(json, "staffId");
    account.userId = json_read::integer(json, "userId");
    account.server = json_read::text(json, "server");
    account.registrationServer = json_read::text(json, "registrationServer");
    account.host = json_read::text(json, "host");
    for (const Json &item : json_read::listField(json, "departments"))
        account.departments.push_back(Department::fromJson(item));
    account.sipForQel = readLogins(json);
    account.apiToken = json_read::optionalText(json, "apiToken");
    account.crmIntegrationExists = json_read::optionalBoolean(json, "crmIntegrationExists").value_or(false);
    // The account's own document: the defaults when absent or unreadable.
    auto settings = json.find("settings");
    if (settings == json.end() || settings->is_null())
        account.settings = std::make_shared<const Settings>(Settings::defaultState());
    else if (settings->is_string())
        account.settings = std::make_shared<const Settings>(
            Settings::fromBase64(QString::fromStdString(settings->get<std::string>())));
    else {
        log().e(QStringLiteral("Settings:fromBase64"), QStringLiteral("the settings document is not a text"));
        account.settings = std::make_shared<const Settings>(Settings::defaultState());
    }
    return account;
}

} // namespace merrow
