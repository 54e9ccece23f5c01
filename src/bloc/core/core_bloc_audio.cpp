// CoreBloc: the audio-device policy and the devices chosen on the settings page.
#include "bloc/core/core_bloc.h"

#include "repositories/audio_device_repository.h"
#include "repositories/settings_repository.h"

namespace merrow {

// Turns audio-device events into a device selection and the state that shows it. The initial run
// and a device change share one policy routine and differ only in a flag, while the two choices
// from the settings page share another routine that also writes the settings. Both routines are
// coroutines that check for a closed controller after their awaits, before touching settings or
// state. A failure caught in either is queued as an event, whose handler raises the error flag in
// the state.
QCoro::Task<> CoreBloc::handle(const CoreChangeAudioDeviceEvent &)
{
    return initAudioDevices(true);
}

QCoro::Task<> CoreBloc::handle(const CoreInitAudioDeviceEvent &)
{
    return initAudioDevices(false);
}

QCoro::Task<> CoreBloc::handle(const CoreUpdateAudioInputEvent &event)
{
    // The device is copied into the coroutine's own parameter, so it stays valid across the awaits
    // even when the event is gone.
    return updateAudioDevice(event.device, true);
}

QCoro::Task<> CoreBloc::handle(const CoreUpdateAudioOutputEvent &event)
{
    return updateAudioDevice(event.device, false);
}

void CoreBloc::handle(const CoreSelectAudioDeviceErrorEvent &)
{
    log().d(QStringLiteral("CoreBloc:_coreSelectAudioDeviceErrorEvent"));
    emit(state().copyWith({.isSelectAudioDeviceError = true}));
}

// The audio-device policy: the stored devices when listed (at start), else the system defaults; no
// device or a failed probe makes the manager unavailable and shows the device error.
QCoro::Task<> CoreBloc::initAudioDevices(bool changed)
{
    const QString label = changed ? QStringLiteral("CoreBloc:CoreChangeAudiDeviceEvent")
                                  : QStringLiteral("CoreBloc:CoreInitAudioDeviceEvent");
    log().d(label);
    try {
        const auto inputs = co_await m_deps.audioDevices.getInputDevices();
        const auto outputs = co_await m_deps.audioDevices.getOutputDevices();
        const bool available = co_await m_deps.audioDevices.checkAudioDevicesAreAvailable();
        const auto defaultInput = co_await m_deps.audioDevices.getDefaultInputDevice();
        const auto defaultOutput = co_await m_deps.audioDevices.getDefaultOutputDevice();
        if (isClosed())
            co_return;
        const std::optional<bool> listChanged = changed ? std::optional<bool>(true) : std::nullopt;
        // Both directions are required: one microphone with no output device takes the else
        // branch, as does a failed probe with full lists.
        if (inputs && !inputs->isEmpty() && outputs && !outputs->isEmpty() && available) {
            std::optional<AudioDevice> input = defaultInput;
            std::optional<AudioDevice> output = defaultOutput;
            // Input and output are decided separately. If the stored input is listed but the
            // stored output is not, the stored input is paired with the default output. After a
            // device change the stored choice is not consulted.
            if (!changed) {
                const NotificationsAndSoundsSettings stored =
                    m_deps.settings.getSettings().notificationsAndSoundsSettings;
                if (stored.audioInput && inputs->contains(*stored.audioInput))
                    input = stored.audioInput;
                if (stored.audioOutput && outputs->contains(*stored.audioOutput))
                    output = stored.audioOutput;
            }
            // Either default may be absent, and then nothing is selected for that direction. The
            // selection runs detached, so the state below does not wait for it and a failure is
            // logged instead of raising the device error.
            if (input)
                runDetached(m_deps.audioDevices.setInputDevice(*input), label);
            if (output)
                runDetached(m_deps.audioDevices.setOutputDevice(*output), label);
            emit(state().copyWith({.mediaDeviceAccessError = false,
                                   .listAudioOutputDevices = outputs,
                                   .listAudioInputDevices = inputs,
                                   .selectedAudioInput = input,
                                   .selectedAudioOutput = output,
                                   .isAudioDevicesListChanged = listChanged}));
        } else {
            // This status has no end time, and its handler cancels a running timed do-not-disturb.
            add(UserSetAppStatusCoreEvent{AppStatus::dnd});
            // The defaults are only shown here; unlike the branch above, nothing is selected on
            // the devices.
            emit(state().copyWith({.mediaDeviceAccessError = true,
                                   .listAudioOutputDevices = outputs,
                                   .listAudioInputDevices = inputs,
                                   .selectedAudioInput = defaultInput,
                                   .selectedAudioOutput = defaultOutput,
                                   .isAudioDevicesListChanged = listChanged}));
        }
    } catch (...) {
        log().e(label, std::current_exception());
        add(CoreSelectAudioDeviceErrorEvent{});
    }
}

// Selects, stores and shows a device chosen on the settings page.
QCoro::Task<> CoreBloc::updateAudioDevice(AudioDevice device, bool input)
{
    const QString label = input ? QStringLiteral("CoreBloc:_coreUpdateAudioInputEvent")
                                : QStringLiteral("CoreBloc:_coreUpdateAudioOutputEvent");
    log().d(label);
    try {
        // Selecting comes first: if it throws, the device is neither stored nor shown.
        if (input)
            co_await m_deps.audioDevices.setInputDevice(device);
        else
            co_await m_deps.audioDevices.setOutputDevice(device);
        if (isClosed())
            co_return;
        // The settings are read after the await, because the whole object is written back and an
        // earlier copy could overwrite changes made meanwhile.
        Settings settings = m_deps.settings.getSettings();
        (input ? settings.notificationsAndSoundsSettings.audioInput
               : settings.notificationsAndSoundsSettings.audioOutput) = device;
        m_deps.settings.setSettings(settings);
        emit(input ? state().copyWith({.selectedAudioInput = device})
                   : state().copyWith({.selectedAudioOutput = device}));
    } catch (...) {
        log().d(label, exceptionText(std::current_exception()));
        add(CoreSelectAudioDeviceErrorEvent{});
    }
}

} // namespace merrow
