#pragma once

#include "media/audio_device_info.h"
#include "media/media_log.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace merrow {
class Timers;
}

namespace merrow::media {

class AudioDeviceMonitorPrivate;

// The machine's audio devices over GstDeviceMonitor: lists, system defaults, the devices chosen
// for calls, a capture probe and change notification. Lives on the Qt thread.
class AudioDeviceMonitor : public QObject {
    Q_OBJECT
public:
    // `timers` bounds the probe's wait; null uses the Qt event loop's timers.
    explicit AudioDeviceMonitor(MediaLog log = {}, Timers *timers = nullptr, QObject *parent = nullptr);
    ~AudioDeviceMonitor() override;

    // Devices in the order GStreamer lists them. Throw MediaError when the monitor could not start.
    QList<AudioDeviceInfo> inputDevices() const;
    QList<AudioDeviceInfo> outputDevices() const;
    // The system's default device of a kind; none when there is no device of that kind.
    std::optional<AudioDeviceInfo> defaultDevice(AudioDeviceInfo::Kind kind) const;

    // Chooses the device calls use, running calls included; throws MediaError when no such device
    // is listed.
    void selectInput(const QString &id);
    void selectOutput(const QString &id);
    QString selectedInputId() const;
    QString selectedOutputId() const;

    // Opens the selected (else default) input, waits for its first captured buffer and releases
    // it at once. False when there is no input, it fails, or nothing arrives within `limit`.
    QCoro::Task<bool> probeCapture(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

Q_SIGNALS:
    // The set of devices (or a default) changed.
    void devicesChanged();
    // A device was chosen for calls (also when it was chosen already).
    void inputSelected(const QString &id);
    void outputSelected(const QString &id);

private:
    // Also lends the media library's calls the elements of listed devices.
    friend class AudioDeviceMonitorPrivate;
    std::unique_ptr<AudioDeviceMonitorPrivate> d;
};

} // namespace merrow::media
