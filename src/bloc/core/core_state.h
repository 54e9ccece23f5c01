#pragma once

#include "models/app_status.h"
#include "models/settings/audio_device.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace merrow {

// The answer of the version check, in this order. An unknown name counts as none.
enum class NewVersionSeverity { none, minor, major, critical };

// The severity of a name of the server's answer ("none", "minor", "major", "critical"); none for
// any other text.
std::optional<NewVersionSeverity> newVersionSeverityByName(const QString &name);
QString newVersionSeverityName(NewVersionSeverity severity);

// The fields a copy of CoreState changes. An absent field keeps its value, except the two one-shot
// flags: `isSaveSettingsToCloudSuccess` takes exactly the given value (absent: none) and
// `isSelectAudioDeviceError` is false unless given.
struct CoreStateChanges {
    std::optional<QString> pageTitle = std::nullopt;
    std::optional<int> navigationIndex = std::nullopt;
    std::optional<std::map<int, int>> navigationMenuNotifyValues = std::nullopt;
    std::optional<bool> isInternetAvailable = std::nullopt;
    std::optional<AppStatus> appStatus = std::nullopt;
    std::optional<NewVersionSeverity> newVersionSeverity = std::nullopt;
    std::optional<bool> closeWindows = std::nullopt;
    std::optional<bool> confirmedCloseWindows = std::nullopt;
    std::optional<int> closeRequests = std::nullopt;
    std::optional<QString> lang = std::nullopt;
    std::optional<QDateTime> lastCheckVersionTime = std::nullopt;
    std::optional<bool> isSaveSettingsToCloudSuccess = std::nullopt;
    std::optional<QString> currentPageName = std::nullopt;
    std::optional<bool> mediaDeviceAccessError = std::nullopt;
    std::optional<QList<AudioDevice>> listAudioOutputDevices = std::nullopt;
    std::optional<QList<AudioDevice>> listAudioInputDevices = std::nullopt;
    std::optional<AudioDevice> selectedAudioInput = std::nullopt;
    std::optional<AudioDevice> selectedAudioOutput = std::nullopt;
    std::optional<bool> isAudioDevicesListChanged = std::nullopt;
    std::optional<bool> isSelectAudioDeviceError = std::nullopt;
    std::optional<bool> isAppStatusReportFailed = std::nullopt;
};

// The state of the signed-in main page: the current page, badges, connectivity, availability,
// version severity, close interception, language, the settings-upload result, the top route and
// the audio devices. A value compared by all its fields.
struct CoreState {
    QString pageTitle;
    int navigationIndex = 2;
    std::map<int, int> navigationMenuNotifyValues; // badge count by page index; only page 0 is set
    bool isInternetAvailable = true;
    AppStatus appStatus = AppStatus::online;
    QString displayName; // never changes after the initial state
    NewVersionSeverity newVersionSeverity = NewVersionSeverity::none;
    bool closeWindows = false;
    bool confirmedCloseWindows = false; // never reset
    int closeRequests = 0;              // counts every close request: each one asks again
    QString lang;
    QDateTime lastCheckVersionTime;
    std::optional<bool> isSaveSettingsToCloudSuccess; // one-shot
    std::optional<QString> currentPageName;
    bool mediaDeviceAccessError = false;
    std::optional<QList<AudioDevice>> listAudioOutputDevices;
    std::optional<QList<AudioDevice>> listAudioInputDevices;
    std::optional<AudioDevice> selectedAudioInput;
    std::optional<AudioDevice> selectedAudioOutput;
    bool isAudioDevicesListChanged = false; // never reset
    bool isSelectAudioDeviceError = false;  // one-shot
    bool isAppStatusReportFailed = false;   // one-shot: the availability report failed

    bool operator==(const CoreState &) const = default;

    CoreState copyWith(CoreStateChanges changes) const;

    // The badge map with page 0 set to `count`; the current map is left as it is.
    std::map<int, int> addNavigationMenuNotifyIndex(int count) const;
    // The badge map without page 0.
    std::map<int, int> removeNavigationMenuNotifyIndex() const;
};

} // namespace merrow
