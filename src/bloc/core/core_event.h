/*
 * Declares the messages the main page's controller takes in, as plain value types joined into one
 * closed std::variant. An event carries just the data its change needs, and two events of the same
 * type without fields compare equal. Since NavigatePageCoreEvent is the first alternative, a
 * default-constructed CoreEvent is a navigation to index 0. A new event type must also be listed
 * in the variant, or it can't travel as a CoreEvent.
 */
#pragma once

#include "bloc/core/core_state.h"

#include <QString>

#include <optional>
#include <variant>

namespace merrow {

// The events of CoreBloc; values compared by their fields.

// The navigation bar chose page `index` (0..4).
struct NavigatePageCoreEvent {
    // The default 0 is the messenger page, while a fresh CoreState starts at 2, the dialer, so
    // senders should set the index explicitly.
    int index = 0;
    bool operator==(const NavigatePageCoreEvent &) const = default;
};
struct InternetAvailableEvent {
    bool operator==(const InternetAvailableEvent &) const = default;
};
struct InternetNotAvailableEvent {
    bool operator==(const InternetNotAvailableEvent &) const = default;
};
struct NewerVersionIsAvailableEvent {
    // A state holding none shows no version banner; the other three severities each show it in a
    // colour of their own.
    NewVersionSeverity severity = NewVersionSeverity::none;
    bool operator==(const NewerVersionIsAvailableEvent &) const = default;
};
struct UserSetAppStatusCoreEvent {
    AppStatus appStatus = AppStatus::online;
    bool operator==(const UserSetAppStatusCoreEvent &) const = default;
};
// Recount the messenger badge.
struct DialogsWSSCoreEvent {
    bool operator==(const DialogsWSSCoreEvent &) const = default;
};
// The window's close button, or a system shutdown or log-off.
struct CloseAppEvent {
    // No field tells the close button from a shutdown or log-off, so the event alone can't be used
    // to treat them differently.
    bool operator==(const CloseAppEvent &) const = default;
};
struct CancelCloseAppEvent {
    bool operator==(const CancelCloseAppEvent &) const = default;
};
struct ConfirmCloseAppEvent {
    bool operator==(const ConfirmCloseAppEvent &) const = default;
};
struct SetQELCallStatisticRedisEvent {
    bool operator==(const SetQELCallStatisticRedisEvent &) const = default;
};
struct ApplyAppSettingsEvent {
    bool operator==(const ApplyAppSettingsEvent &) const = default;
};
struct CheckVersionEvent {
    bool operator==(const CheckVersionEvent &) const = default;
};
// Upload the settings; `report`: show the success too (a failure always shows).
struct CoreSaveSettingsToCloudEvent {
    bool report = true;
    bool operator==(const CoreSaveSettingsToCloudEvent &) const = default;
};
// CoreState::copyWith drops the upload result whenever no new one is given, so even a copy without
// changes clears it.
struct CoreResetSaveSettingsToCloudSuccessEvent {
    bool operator==(const CoreResetSaveSettingsToCloudSuccessEvent &) const = default;
};
// The route now on top of the navigation history; none for a route without a name.
struct CoreChangeCurrentPageEvent {
    std::optional<QString> pageName;
    bool operator==(const CoreChangeCurrentPageEvent &) const = default;
};
struct CoreChangeAudioDeviceEvent {
    bool changed = true;
    bool operator==(const CoreChangeAudioDeviceEvent &) const = default;
};
struct CoreInitAudioDeviceEvent {
    bool operator==(const CoreInitAudioDeviceEvent &) const = default;
};
struct CoreUpdateAudioInputEvent {
    // A whole device and not an optional one: the event can name a new input but can't express an
    // empty selection.
    AudioDevice device;
    bool operator==(const CoreUpdateAudioInputEvent &) const = default;
};
struct CoreUpdateAudioOutputEvent {
    AudioDevice device;
    bool operator==(const CoreUpdateAudioOutputEvent &) const = default;
};
// The state's isSelectAudioDeviceError flag lasts for one copy: the next copyWith that doesn't set
// it makes it false again.
struct CoreSelectAudioDeviceErrorEvent {
    bool operator==(const CoreSelectAudioDeviceErrorEvent &) const = default;
};

using CoreEvent =
    std::variant<NavigatePageCoreEvent, InternetAvailableEvent, InternetNotAvailableEvent, NewerVersionIsAvailableEvent,
                 UserSetAppStatusCoreEvent, DialogsWSSCoreEvent, CloseAppEvent, CancelCloseAppEvent,
                 ConfirmCloseAppEvent, SetQELCallStatisticRedisEvent, ApplyAppSettingsEvent, CheckVersionEvent,
                 CoreSaveSettingsToCloudEvent, CoreResetSaveSettingsToCloudSuccessEvent, CoreChangeCurrentPageEvent,
                 CoreChangeAudioDeviceEvent, CoreInitAudioDeviceEvent, CoreUpdateAudioInputEvent,
                 CoreUpdateAudioOutputEvent, CoreSelectAudioDeviceErrorEvent>;

} // namespace merrow
