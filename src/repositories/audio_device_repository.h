#pragma once

#include "core/subscription.h"
#include "models/settings/audio_device.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

class AudioDevicesDataProvider;

// The application's access to the audio devices; one for the life of the process. Its operations
// are virtual so that tests of the controllers can stand in for the machine's devices.
class AudioDeviceRepository {
public:
    // Over a provider of its own.
    AudioDeviceRepository();
    explicit AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider);
    virtual ~AudioDeviceRepository();

    // `onChange` is called after each change of the machine's devices until the subscription is
    // released.
    [[nodiscard]] virtual Subscription addListener(std::function<void()> onChange);
    virtual QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices();
    virtual QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices();
    virtual QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice();
    virtual QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice();
    virtual QCoro::Task<> setInputDevice(AudioDevice device);
    virtual QCoro::Task<> setOutputDevice(AudioDevice device);
    virtual QCoro::Task<bool> checkAudioDevicesAreAvailable();

    AudioDevicesDataProvider &dataProvider() { return *m_provider; }

private:
    std::unique_ptr<AudioDevicesDataProvider> m_provider;
};

} // namespace merrow
