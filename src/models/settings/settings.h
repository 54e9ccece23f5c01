#pragma once

#include "core/json_read.h"
#include "models/account.h"
#include "models/settings/audio_device.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrow {

// The parts of the settings document. Every record is read strictly: each key is required with its
// exact JSON type (a decimal field takes only a number with a fractional part) unless noted; a
// failed read throws JsonReadError and fails the whole document.

struct AccountsSettings {
    std::vector<Account> accounts;

    bool operator==(const AccountsSettings &) const = default;
    static AccountsSettings defaultState() { return {}; }
    // Accounts are written without their own settings document.
    Json toJson() const;
    static AccountsSettings fromJson(const Json &json);
};

struct ApplicationSettings {
    bool alwaysOnTop = true;
    QString lang = QStringLiteral("en");
    double appWidth = 400.0;  // absent or null reads as 400.0
    double appHeight = 710.0; // absent or null reads as 710.0

    bool operator==(const ApplicationSettings &) const = default;
    static ApplicationSettings defaultState() { return {}; }
    Json toJson() const;
    static ApplicationSettings fromJson(const Json &json);
};

struct NotificationsAndSoundsSettings {
    double ringtoneVolumeLevel = 100.0; // 0 to 100
    bool isMessengerPushNotificationEnabled = true;
    bool isMessengerSoundNotificationOnDialogueEnabled = true;
    bool isMessengerSoundNotificationOnMessageEnabled = true;
    QString ringtoneFileName = QStringLiteral("ringtone.mp3");
    std::optional<AudioDevice> audioInput;  // absent or null reads as none
    std::optional<AudioDevice> audioOutput; // absent or null reads as none

    bool operator==(const NotificationsAndSoundsSettings &) const = default;
    static NotificationsAndSoundsSettings defaultState() { return {}; }
    Json toJson() const;
    static NotificationsAndSoundsSettings fromJson(const Json &json);
};

struct TessarinSettings {
    QString periodInDays = QStringLiteral("7");
    QString sessionsLimit = QStringLiteral("10");
    bool enabledGeneralInfo = true;
    bool enabledTopPagesForPeriod = true;
    bool enabledAllSessionsForPeriod = true;

    bool operator==(const TessarinSettings &) const = default;
    static TessarinSettings defaultState() { return {}; }
    Json toJson() const;
    static TessarinSettings fromJson(const Json &json);
};

struct CallHistorySettings {
    QString periodInDays = QStringLiteral("7");
    QString callsLimit = QStringLiteral("25");

    bool operator==(const CallHistorySettings &) const = default;
    static CallHistorySettings defaultState() { return {}; }
    Json toJson() const;
    static CallHistorySettings fromJson(const Json &json);
};

struct VoIPSettings {
    bool declineInbound = true;
    QString userSTUNServer; // host:port or empty

    bool operator==(const VoIPSettings &) const = default;
    static VoIPSettings defaultState() { return {}; }
    Json toJson() const;
    static VoIPSettings fromJson(const Json &json);
};

// The settings document of the signed-in manager, stored under "settings".
struct Settings {
    AccountsSettings accountsSettings;
    ApplicationSettings applicationSettings;
    NotificationsAndSoundsSettings notificationsAndSoundsSettings;
    TessarinSettings tessarinSettings;
    CallHistorySettings callHistorySettings;
    VoIPSettings voIPSettings;

    bool operator==(const Settings &) const = default;
    static Settings defaultState() { return {}; }

    Json toJson() const;
    // Every part is required as an object; throws JsonReadError when any part fails.
    static Settings fromJson(const Json &json);

    // Base64 (standard alphabet, padded) of the UTF-8 JSON text.
    QString toBase64() const;
    // The document from such a text; the defaults when there is none or it cannot be read
    // (logged as "Settings:fromBase64"). Never throws.
    static Settings fromBase64(const std::optional<QString> &text);
};

} // namespace merrow
