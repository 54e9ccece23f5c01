#include "models/settings/settings.h"

#include "core/app_logs.h"

#include <QByteArray>

namespace merrow {

namespace {

Json optionalDevice(const std::optional<AudioDevice> &device)
{
    return device ? device->toJson() : Json(nullptr);
}

std::optional<AudioDevice> readOptionalDevice(const Json &json, const char *key)
{
    if (const Json *device = json_read::optionalObject(json, key))
        return AudioDevice::fromJson(*device);
    return std::nullopt;
}

} // namespace

Json AccountsSettings::toJson() const
{
    Json list = Json::array();
    for (const Account &account : accounts)
        list.push_back(account.toJson());
    return Json{{"accounts", std::move(list)}};
}

AccountsSettings AccountsSettings::fromJson(const Json &json)
{
    json_read::object(json, "accountsSettings");
    AccountsSettings settings;
    for (const Json &item : json_read::listField(json, "accounts"))
        settings.accounts.push_back(Account::fromJson(item));
    return settings;
}

Json ApplicationSettings::toJson() const
{
    // Decimals stay decimals in the text (400.0, not 400): readers tell them apart.
    return Json{{"alwaysOnTop", alwaysOnTop}, {"lang", toStd(lang)}, {"appWidth", appWidth}, {"appHeight", appHeight}};
}

ApplicationSettings ApplicationSettings::fromJson(const Json &json)
{
    json_read::object(json, "applicationSettings");
    ApplicationSettings settings;
    settings.alwaysOnTop = json_read::boolean(json, "alwaysOnTop");
    settings.lang = json_read::text(json, "lang");
    settings.appWidth = json_read::optionalDecimal(json, "appWidth").value_or(400.0);
    settings.appHeight = json_read::optionalDecimal(json, "appHeight").value_or(710.0);
    return settings;
}

Json NotificationsAndSoundsSettings::toJson() const
{
    return Json{{"ringtoneVolumeLevel", ringtoneVolumeLevel},
                {"ringtoneFileName", toStd(ringtoneFileName)},
                {"isMessengerPushNotificationEnabled", isMessengerPushNotificationEnabled},
                {"isMessengerSoundNotificationOnDialogueEnabled", isMessengerSoundNotificationOnDialogueEnabled},
                {"isMessengerSoundNotificationOnMessageEnabled", isMessengerSoundNotificationOnMessageEnabled},
                {"audioInput", optionalDevice(audioInput)},
                {"audioOutput", optionalDevice(audioOutput)}};
}

NotificationsAndSoundsSettings NotificationsAndSoundsSettings::fromJson(const Json &json)
{
    json_read::object(json, "notificationsAndSoundsSettings");
    NotificationsAndSoundsSettings settings;
    settings.ringtoneVolumeLevel = json_read::decimal(json, "ringtoneVolumeLevel");
    settings.isMessengerPushNotificationEnabled = json_read::boolean(json, "isMessengerPushNotificationEnabled");
    settings.isMessengerSoundNotificationOnDialogueEnabled =
        json_read::boolean(json, "isMessengerSoundNotificationOnDialogueEnabled");
    settings.isMessengerSoundNotificationOnMessageEnabled =
        json_read::boolean(json, "isMessengerSoundNotificationOnMessageEnabled");
    settings.ringtoneFileName = json_read::text(json, "ringtoneFileName");
    settings.audioInput = readOptionalDevice(json, "audioInput");
    settings.audioOutput = readOptionalDevice(json, "audioOutput");
    return settings;
}

Json TessarinSettings::toJson() const
{
    return Json{{"periodInDays", toStd(periodInDays)},
                {"sessionsLimit", toStd(sessionsLimit)},
                {"enabledGeneralInfo", enabledGeneralInfo},
                {"enabledTopPagesForPeriod", enabledTopPagesForPeriod},
                {"enabledAllSessionsForPeriod", enabledAllSessionsForPeriod}};
}

TessarinSettings TessarinSettings::fromJson(const Json &json)
{
    json_read::object(json, "tessarinSettings");
    TessarinSettings settings;
    settings.periodInDays = json_read::text(json, "periodInDays");
    settings.sessionsLimit = json_read::text(json, "sessionsLimit");
    settings.enabledGeneralInfo = json_read::boolean(json, "enabledGeneralInfo");
    settings.enabledTopPagesForPeriod = json_read::boolean(json, "enabledTopPagesForPeriod");
    settings.enabledAllSessionsForPeriod = json_read::boolean(json, "enabledAllSessionsForPeriod");
    return settings;
}

Json CallHistorySettings::toJson() const
{
    return Json{{"periodInDays", toStd(periodInDays)}, {"callsLimit", toStd(callsLimit)}};
}

CallHistorySettings CallHistorySettings::fromJson(const Json &json)
{
    json_read::object(json, "callHistorySettings");
    return CallHistorySettings{json_read::text(json, "periodInDays"), json_read::text(json, "callsLimit")};
}

Json VoIPSettings::toJson() const
{
    return Json{{"declineInbound", declineInbound}, {"userSTUNServer", toStd(userSTUNServer)}};
}

VoIPSettings VoIPSettings::fromJson(const Json &json)
{
    json_read::object(json, "voIPSettings");
    return VoIPSettings{json_read::boolean(json, "declineInbound"), json_read::text(json, "userSTUNServer")};
}

Json Settings::toJson() const
{
    return Json{{"accountsSettings", accountsSettings.toJson()},
                {"applicationSettings", applicationSettings.toJson()},
                {"notificationsAndSoundsSettings", notificationsAndSoundsSettings.toJson()},
                {"tessarinSettings", tessarinSettings.toJson()},
                {"callHistorySettings", callHistorySettings.toJson()},
                {"voIPSettings", voIPSettings.toJson()}};
}

Settings Settings::fromJson(const Json &json)
{
    json_read::object(json, "settings");
    Settings settings;
    settings.accountsSettings = AccountsSettings::fromJson(json_read::objectField(json, "accountsSettings"));
    settings.applicationSettings = ApplicationSettings::fromJson(json_read::objectField(json, "applicationSettings"));
    settings.notificationsAndSoundsSettings =
        NotificationsAndSoundsSettings::fromJson(json_read::objectField(json, "notificationsAndSoundsSettings"));
    settings.tessarinSettings = TessarinSettings::fromJson(json_read::objectField(json, "tessarinSettings"));
    settings.callHistorySettings = CallHistorySettings::fromJson(json_read::objectField(json, "callHistorySettings"));
    settings.voIPSettings = VoIPSettings::fromJson(json_read::objectField(json, "voIPSettings"));
    return settings;
}

QString Settings::toBase64() const
{
    const std::string text = toJson().dump();
    return QString::fromLatin1(QByteArray::fromRawData(text.data(), qsizetype(text.size())).toBase64());
}

Settings Settings::fromBase64(const std::optional<QString> &text)
{
    if (!text)
        return defaultState();
    try {
        auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("the settings document is not base64");
        // The parser also rejects invalid UTF-8 inside strings.
        const Json json = parseJsonText(*decoded);
        if (!json.is_object())
            throw std::runtime_error("the settings document is not an object");
        return fromJson(json);
    } catch (...) {
        log().e(QStringLiteral("Settings:fromBase64"), std::current_exception());
        return defaultState();
    }
}

} // namespace merrow
