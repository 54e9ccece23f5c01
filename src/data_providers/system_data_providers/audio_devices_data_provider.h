#pragma once

#include "models/settings/audio_device.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrow::media {
class AudioDeviceMonitor;
}

namespace merrow {

// Told when the machine's audio devices change.
struct AudioDevicesChangeListener {
    std::function<void()> onChange;
};

// The local audio devices through the media engine: lists, system defaults, the devices calls use,
// a capture probe and change notification. No operation passes a failure on.
class AudioDevicesDataProvider {
public:
    // "AudioDeviceType.input", "AudioDeviceType.output" or "AudioDeviceType.unknown".
    static QString typeName(AudioDeviceType type);

    // Uses `monitor` (shared with the media engine that places calls), or a new one when null.
    explicit AudioDevicesDataProvider(std::shared_ptr<media::AudioDeviceMonitor> monitor = nullptr);
    ~AudioDevicesDataProvider();

    // Listeners are called in the order they were added. The provider holds them weakly: a
    // listener whose owner dropped it is skipped.
    void addListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);
    void removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener);

    QCoro::Task<std::optional<QList<AudioDevice>>> getInputDevices();
    QCoro::Task<std::optional<QList<AudioDevice>>> getOutputDevices();
    QCoro::Task<std::optional<AudioDevice>> getDefaultInputDevice();
    QCoro::Task<std::optional<AudioDevice>> getDefaultOutputDevice();
    QCoro::Task<> setInputDevice(AudioDevice device);
    QCoro::Task<> setOutputDevice(AudioDevice device);
    QCoro::Task<bool> checkAudioDevicesAreAvailable();

    const std::shared_ptr<media::AudioDeviceMonitor> &monitor() const { return m_monitor; }

private:
    std::optional<QList<AudioDevice>> devices(AudioDeviceType type, const QString &label);
    std::optional<AudioDevice> defaultDevice(AudioDeviceType type, const QString &label);
    void select(const AudioDevice &device, AudioDeviceType type, const QString &label);
    void notifyListeners();

    std::shared_ptr<media::AudioDeviceMonitor> m_monitor;
    std::vector<std::weak_ptr<AudioDevicesChangeListener>> m_listeners;
    QMetaObject::Connection m_connection;
};

} // namespace merrow
