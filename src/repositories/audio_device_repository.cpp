#include "repositories/audio_device_repository.h"

#include "core/app_logs.h"
#include "data_providers/system_data_providers/audio_devices_data_provider.h"

namespace merrow {

AudioDeviceRepository::AudioDeviceRepository() : AudioDeviceRepository(nullptr)
{}

AudioDeviceRepository::AudioDeviceRepository(std::unique_ptr<AudioDevicesDataProvider> provider)
    : m_provider(provider ? std::move(provider) : std::make_unique<AudioDevicesDataProvider>())
{}

AudioDeviceRepository::~AudioDeviceRepository() = default;

Subscription AudioDeviceRepository::addListener(std::function<void()> onChange)
{
    log().d(QStringLiteral("AudioDeviceRepository:addListener"));
    return m_provider->addListener(std::move(onChange));
}

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDeviceRepository::getInputDevices()
{
    log().d(QStringLiteral("AudioDeviceRepository:getInputDevices"));
    return m_provider->getInputDevices();
}

QCoro::Task<std::optional<QList<AudioDevice>>> AudioDeviceRepository::getOutputDevices()
{
    log().d(QStringLiteral("AudioDeviceRepository:getOutputDevices"));
    return m_provider->getOutputDevices();
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getDefaultInputDevice()
{
    log().d(QStringLiteral("AudioDeviceRepository:getDefaultInputDevice"));
    return m_provider->getDefaultInputDevice();
}

QCoro::Task<std::optional<AudioDevice>> AudioDeviceRepository::getDefaultOutputDevice()
{
    log().d(QStringLiteral("AudioDeviceRepository:getDefaultOutputDevice"));
    return m_provider->getDefaultOutputDevice();
}

QCoro::Task<> AudioDeviceRepository::setInputDevice(AudioDevice device)
{
    log().d(QStringLiteral("AudioDeviceRepository:setInputDevice"));
    return m_provider->setInputDevice(std::move(device));
}

QCoro::Task<> AudioDeviceRepository::setOutputDevice(AudioDevice device)
{
    log().d(QStringLiteral("AudioDeviceRepository:setOutputDevice"));
    return m_provider->setOutputDevice(std::move(device));
}

QCoro::Task<bool> AudioDeviceRepository::checkAudioDevicesAreAvailable()
{
    log().d(QStringLiteral("AudioDeviceRepository:checkAudioDevicesAreAvailable"));
    return m_provider->checkAudioDevicesAreAvailable();
}

} // namespace merrow
