#pragma once

#include "data_providers/system_data_providers/audio_devices_data_provider.h"

#include <memory>

namespace merrow {

// The application's access to the audio devices; one for the life of the process.
class AudioDeviceRepository {
public:
    explicit AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider = nullptr);

    void addListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);
    void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);
    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices();
    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices();
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice();
    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice();
    QCoro::Task<> setInputDevice(AudioDevice device);
    QCoro::Task<> setOutputDevice(AudioDevice device);
    QCoro::Task<bool> checkAudioDevicesAreAvailable();

    AudioDevicesDataProvider &dataProvider() { return *m_provider; }

private:
    std::unique_ptr<AudioDevicesDataProvider> m_provider;
};

} // namespace merrow
