#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace merrow {

struct ChangeRingtoneVolumeLevelEvent {
    double level = 0;
    bool operator==(const ChangeRingtoneVolumeLevelEvent &) const = default;
};
struct ChangeMessengerPushNotificationEvent {
    bool enabled = false;
    bool operator==(const ChangeMessengerPushNotificationEvent &) const = default;
};
// The file the manager picked, or none when the dialog was cancelled.
struct UploadRingtoneEvent {
    std::optional<QString> path;
    bool operator==(const UploadRingtoneEvent &) const = default;
};
// A 5 s preview of the stored ringtone at the stored volume.
struct PlayRingtoneEvent {
    bool operator==(const PlayRingtoneEvent &) const = default;
};
struct UseDefaultRingtoneEvent {
    bool operator==(const UseDefaultRingtoneEvent &) const = default;
};
// The main controller's selected audio devices changed.
struct NotificationsAndSoundsSettingsCoreChangedEvent {
    int coreStateHash = 0;
    bool operator==(const NotificationsAndSoundsSettingsCoreChangedEvent &) const = default;
};

using NotificationsAndSoundsSettingsEvent =
    std::variant<ChangeRingtoneVolumeLevelEvent, ChangeMessengerPushNotificationEvent, UploadRingtoneEvent,
                 PlayRingtoneEvent, UseDefaultRingtoneEvent, NotificationsAndSoundsSettingsCoreChangedEvent>;

} // namespace merrow
