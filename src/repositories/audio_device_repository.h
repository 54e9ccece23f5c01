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
    QCoro::Task<std::optional<QList<AudioDevicesDataProvider::Device>>> getInputDevices();
    QCoro::Task<std::optional<QList<AudioDevicesDataProvider::Device>>> getOutputDevices();
    QCoro::Task<std::optional<AudioDevicesDataProvider::Device>> getDefaultInputDevice();
    QCoro::Task<std::optional<AudioDevicesDataProvider::Device>> getDefaultOutputDevice();
    QCoro::Task<> setInputDevice(AudioDevicesDataProvider::Device device);
    QCoro::Task<> setOutputDevice(AudioDevicesDataProvider::Device device);
    QCoro::Task<bool> checkAudioDevicesAreAvailable();

    AudioDevicesDataProvider &dataProvider() { return *m_provider; }

private:
    std::unique_ptr<AudioDevicesDataProvider> m_provider;
};

} // namespace merrow
