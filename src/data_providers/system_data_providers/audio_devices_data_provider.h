#pragma once

#include "core/listener_list.h"
#include "models/settings/audio_device.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace merrow::media {
class AudioDeviceMonitor;
}

namespace merrow {

// The local audio devices through the media engine: lists, system defaults, the devices calls use,
// a capture probe and change notification. No operation passes a failure on.
class AudioDevicesDataProvider {
public:
    // "AudioDeviceType.input", "AudioDeviceType.output" or "AudioDeviceType.unknown".
    static QString typeName(AudioDeviceType type);

    // Uses `monitor` (shared with the media engine that places calls), or a new one when null.
    explicit AudioDevicesDataProvider(std::shared_ptr<media::AudioDeviceMonitor> monitor = nullptr);
    ~AudioDevicesDataProvider();

    // `onChange` is called after each change of the machine's devices, in the order the listeners
    // were added, until its subscription is released.
    [[nodiscard]] Subscription addListener(std::function<void()> onChange);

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
    ListenerList<std::function<void()>> m_listeners;
    Subscription m_devicesChanged;
};

} // namespace merrow
