#include "models/user.h"

namespace merrow {

User User::fromAccount(const Account &account, Fields fields)
{
    User user;
    static_cast<Account &>(user) = account;
    user.apiToken = std::move(fields.apiToken);
    user.crmIntegrationExists = fields.crmIntegrationExists;
    user.settings.reset();
    user.appStatus = fields.appStatus;
    user.username = std::move(fields.username);
    user.password = std::move(fields.password);
    user.qelPassword = std::move(fields.qelPassword);
    user.qelSip = std::move(fields.qelSip);
    user.dndUntil = std::move(fields.dndUntil);
    user.miniCrmAccess = std::move(fields.miniCrmAccess);
    return user;
}

Json User::toJson() const
{
    Json json{{"appStatus", static_cast<int>(appStatus)},
              {"username", toStd(username)},
              {"password", toStd(password)},
              {"qelPassword", toStd(qelPassword)},
              {"qelSip", toStd(qelSip)},
              {"apiToken", apiToken ? Json(toStd(*apiToken)) : Json(nullptr)},
              {"crmIntegrationExists", crmIntegrationExists},
              {"dndUntil", dndUntil ? Json(toStd(dndUntil->toString(Qt::ISODateWithMs))) : Json(nullptr)},
              {"miniCrmAccess", miniCrmAccess ? miniCrmAccess->toJson() : Json(nullptr)}};
    // Keys already written ("apiToken", "crmIntegrationExists") keep their places.
    const Json account = Account::toJson();
    for (const auto &item : account.items())
        json[item.key()] = item.value();
    return json;
}

User User::fromJson(const Json &json)
{
    const Account account = Account::fromJson(json);
    AppStatus status = AppStatus::online;
    if (auto index = json_read::optionalInteger(json, "appStatus")) {
        if (*index < 0 || *index > 3)
            throw JsonReadError(JsonReadError::Kind::wrongType, "appStatus");
        status = static_cast<AppStatus>(*index);
    }
    std::optional<QDateTime> dndUntil;
    if (auto text = json_read::optionalText(json, "dndUntil")) {
        QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            throw JsonReadError(JsonReadError::Kind::wrongType, "dndUntil");
        dndUntil = parsed;
    }
    std::optional<MiniCrmAccess> access;
    if (const Json *object = json_read::optionalObject(json, "miniCrmAccess"))
        access = MiniCrmAccess::fromJson(*object);
    return fromAccount(account,
                       {.appStatus = status,
                        .username = json_read::text(json, "username"),
                        .password = json_read::text(json, "password"),
                        .qelPassword = json_read::text(json, "qelPassword"),
                        .qelSip = json_read::text(json, "qelSip"),
                        .dndUntil = dndUntil,
                        .apiToken = account.apiToken,
                        .crmIntegrationExists = account.crmIntegrationExists,
                        .miniCrmAccess = access});
}

} // namespace merrow
