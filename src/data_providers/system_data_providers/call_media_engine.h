#pragma once

#include "media/media_session.h"

#include <memory>

namespace merrow {

class AudioDevicesDataProvider;
class Timers;

namespace media {
class AudioDeviceMonitor;
class WebRtcMediaEngine;
} // namespace media

namespace sip {
struct SipUaSettings;
}

// The media engine the SIP user agent makes each call's audio with: WebRTC sessions that capture
// from and play to the devices chosen in the application's audio device monitor (running calls
// follow later choices and devices that come and go) and write to the application's log. The ICE gathering limit is the
// user agent's; its ICE servers reach every session through the call options the user agent fills in. Keeps the monitor
// alive; it must outlive the user agent it is given to.
class CallMediaEngine final : public media::MediaEngine {
public:
    // `timers` bound ICE gathering and pace DTMF tones; null uses the Qt event loop's timers.
    CallMediaEngine(std::shared_ptr<media::AudioDeviceMonitor> devices, const sip::SipUaSettings &settings,
                    Timers *timers = nullptr);
    // Over the application's audio devices.
    CallMediaEngine(AudioDevicesDataProvider &devices, const sip::SipUaSettings &settings, Timers *timers = nullptr);
    ~CallMediaEngine() override;

    std::unique_ptr<media::MediaSession> createSession(const media::MediaOptions &options) override;

private:
    std::shared_ptr<media::AudioDeviceMonitor> m_devices;
    std::unique_ptr<media::WebRtcMediaEngine> m_engine;
};

} // namespace merrow
