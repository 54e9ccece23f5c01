#pragma once

#include "data_providers/system_data_providers/audio_devices_data_provider.h"

#include <memory>

namespace merrow {

// The application's access to the audio devices; one for the life of the process. Its operations
// are virtual so that tests of the controllers can stand in for the machine's devices.
class AudioDeviceRepository {
public:
    explicit AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider = nullptr);
    virtual ~AudioDeviceRepository();

    virtual void addListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);
    virtual void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);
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
