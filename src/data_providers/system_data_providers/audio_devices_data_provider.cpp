#include "data_providers/system_data_providers/audio_devices_data_provider.h"

#include "core/app_logs.h"
#include "data_providers/system_data_providers/app_media_log.h"
#include "media/audio_device_monitor.h"

#include <stdexcept>

namespace merrow {

QString AudioDevicesDataProvider::typeName(AudioDeviceType type)
{
    switch (type) {
    case AudioDeviceType::input:
        return QStringLiteral("AudioDeviceType.input");
    case AudioDeviceType::output:
        return QStringLiteral("AudioDeviceType.output");
    case AudioDeviceType::unknown:
        break;
    }
    return QStringLiteral("AudioDeviceType.unknown");
}

AudioDevicesDataProvider::AudioDevicesDataProvider(std::shared_ptr<media::AudioDeviceMonitor> monitor)
    : m_monitor(monitor ? std::move(monitor) : std::make_shared<media::AudioDeviceMonitor>(appMediaLog()))
{
    log().d(QStringLiteral("AudioDevicesDataProvider:constructor"));
    m_devicesChanged = Subscription::ofConnection(QObject::connect(
        m_monitor.get(), &media::AudioDeviceMonitor::devicesChanged, m_monitor.get(), [this] { notifyListeners(); }));
}

AudioDevicesDataProvider::~AudioDevicesDataProvider() = default;

Subscription AudioDevicesDataProvider::addListener(std::function<void()> onChange)
{
    log().d(QStringLiteral("AudioDevicesDataProvider:addListener"));
    return m_listeners.add(std::move(onChange),
                           [] { log().d(QStringLiteral("AudioDevicesDataProvider:removeListener")); });
}

void AudioDevicesDataProvider::notifyListeners()
{
    m_listeners.forEach([](const std::function<void()> &onChange) {
        if (!onChange)
            return;
        try {
            onChange();
        } catch (...) {
            log().e(QStringLiteral("AudioDevicesDataProvider:AudioDevicesChangeListener"), std::current_exception());
        }
    });
}

std::optional<QList<AudioDevice>> AudioDevicesDataProvider::devices(AudioDeviceType type, const QString &label)
{
    log().d(label);
    try {
        const auto listed = type == AudioDeviceType::input ? m_monitor->inputDevices() : m_monitor->outputDevices();
        QList<AudioDevice> result;
        for (const auto &info : listed)
            result.append(AudioDevice::fromMediaDeviceInfo(info));
        return result;
    } catch (...) {
        log().e(label, std::current_exception());
        return std::nullopt;
    }
}

std::optional<AudioDevice> AudioDevicesDataProvider::defaultDevice(AudioDeviceType type, const QString &label)
{
    const auto list = devices(type, label);
    // Without any device of that kind the system is not asked.
    if (!list || list->isEmpty())
        return std::nullopt;
    try {
        const auto kind =
            type == AudioDeviceType::input ? media::AudioDeviceInfo::Kind::input : media::AudioDeviceInfo::Kind::output;
        if (auto device = m_monitor->defaultDevice(kind))
            return AudioDevice::fromMediaDeviceInfo(*device);
        return std::nullopt;
    } catch (...) {
        log().e(label, std::current_exception());
        return std::nullopt;
    }
}

void AudioDevicesDataProvider::select(const AudioDevice &device, AudioDeviceType type, const QString &label)
{
    log().d(label);
    try {
        if (device.type != type)
            throw std::invalid_argument(("Wrong device type: " + typeName(device.type)).toStdString());
        if (type == AudioDeviceType::input)
            m_monitor->selectInput(device.id);
        else
            m_monitor->selectOutput(device.id);
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDevicesDataProvider::getInputDevices()
{
    co_return devices(AudioDeviceType::input, QStringLiteral("AudioDevicesDataProvider:getInputDevices"));
}

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDevicesDataProvider::getOutputDevices()
{
    co_return devices(AudioDeviceType::output, QStringLiteral("AudioDevicesDataProvider:getOutputDevices"));
}

QCoro::Task<std::optional<AudioDevice>> AudioDevicesDataProvider::getDefaultInputDevice()
{
    co_return defaultDevice(AudioDeviceType::input, QStringLiteral("AudioDevicesDataProvider:getDefaultInputDevice"));
}

QCoro::Task<std::optional<AudioDevice>> AudioDevicesDataProvider::getDefaultOutputDevice()
{
    co_return defaultDevice(AudioDeviceType::output, QStringLiteral("AudioDevicesDataProvider:getDefaultOutputDevice"));
}

QCoro::Task<> AudioDevicesDataProvider::setInputDevice(AudioDevice device)
{
    select(device, AudioDeviceType::input, QStringLiteral("AudioDevicesDataProvider:setInputDevice"));
    co_return;
}

QCoro::Task<> AudioDevicesDataProvider::setOutputDevice(AudioDevice device)
{
    select(device, AudioDeviceType::output, QStringLiteral("AudioDevicesDataProvider:setOutputDevice"));
    co_return;
}

QCoro::Task<bool> AudioDevicesDataProvider::checkAudioDevicesAreAvailable()
{
    log().d(QStringLiteral("AudioDevicesDataProvider:checkAudioDevicesAreAvailable"));
    auto monitor = m_monitor; // the probe outlives a provider dropped meanwhile
    try {
        co_return co_await monitor->probeCapture();
    } catch (...) {
        log().e(QStringLiteral("AudioDevicesDataProvider:checkAudioDevicesAreAvailable"), std::current_exception());
        co_return false;
    }
}

} // namespace merrow
