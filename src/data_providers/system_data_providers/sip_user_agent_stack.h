#pragma once

#include "core/clock.h"
#include "repositories/sip_stack.h"

#include <memory>

namespace merrow {

class AudioDevicesDataProvider;

// The SIP stack of the program: our SIP user agent over secure WebSocket, each call's audio made
// by the WebRTC media engine over the application's audio devices.
class SipUserAgentStack final : public SipStack {
public:
    struct Config {
        TimeSource time;
        AudioDevicesDataProvider *devices = nullptr; // required
        bool sipLogs = false;                        // everything the stack says goes to the log
        bool loopbackCandidates = false;             // offer 127.0.0.1 ICE candidates
        // Tests only: a generated tone of this frequency as every call's microphone.
        double testToneHz = 0;
    };

    explicit SipUserAgentStack(Config config);
    ~SipUserAgentStack() override;

    void start(const sip::SipUaSettings &settings) override;
    void stop(std::function<void()> onStopped) override;
    QString contactUri() const override;
    bool isConnected() const override;
    bool isRegistered() const override;
    void addListener(SipStackListener *listener) override;
    bool call(const QString &target, const CallOptions &options) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace merrow
