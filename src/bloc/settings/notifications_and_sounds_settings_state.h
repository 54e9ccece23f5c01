#pragma once

#include "models/settings/settings.h"

#include <QString>

namespace merrow {

// What the manager hears and is told. `errorMessage` holds only in the state that reports it;
// `coreStateHash` changes whenever the main controller's selected audio devices change, so the
// page shows them anew then and only then.
struct NotificationsAndSoundsSettingsState {
    double ringtoneVolumeLevel = 100.0;
    bool isMessengerPushNotificationEnabled = true;
    bool isMessengerSoundNotificationOnDialogueEnabled = true;
    bool isMessengerSoundNotificationOnMessageEnabled = true;
    QString ringtoneFileName;
    QString errorMessage;
    int coreStateHash = 0;

    static NotificationsAndSoundsSettingsState fromSettings(const NotificationsAndSoundsSettings &settings)
    {
        return {settings.ringtoneVolumeLevel,
                settings.isMessengerPushNotificationEnabled,
                settings.isMessengerSoundNotificationOnDialogueEnabled,
                settings.isMessengerSoundNotificationOnMessageEnabled,
                settings.ringtoneFileName,
                {},
                0};
    }
    bool operator==(const NotificationsAndSoundsSettingsState &) const = default;
};

} // namespace merrow
