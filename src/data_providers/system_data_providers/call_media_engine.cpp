#include "data_providers/system_data_providers/call_media_engine.h"

#include "core/app_logs.h"
#include "data_providers/system_data_providers/app_media_log.h"
#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "media/audio_device_monitor.h"
#include "media/webrtc_media_session.h"
#include "sip/sip_user_agent.h"

namespace merrow {

CallMediaEngine::CallMediaEngine(std::shared_ptr<media::AudioDeviceMonitor> devices, const sip::SipUaSettings &settings,
                                 Timers *timers)
    : m_devices(std::move(devices))
{
    log().d(QStringLiteral("CallMediaEngine:constructor"));
    media::WebRtcMediaConfig config;
    config.log = appMediaLog();
    config.timers = timers;
    config.devices = m_devices.get();
    config.iceGatheringLimit = std::chrono::milliseconds(std::max(settings.iceGatheringTimeoutMs, 0));
    m_engine = std::make_unique<media::WebRtcMediaEngine>(std::move(config));
}

CallMediaEngine::CallMediaEngine(AudioDevicesDataProvider &devices, const sip::SipUaSettings &settings, Timers *timers)
    : CallMediaEngine(devices.monitor(), settings, timers)
{}

CallMediaEngine::~CallMediaEngine() = default;

std::unique_ptr<media::MediaSession> CallMediaEngine::createSession(const media::MediaOptions &options)
{
    return m_engine->createSession(options);
}

} // namespace merrow
