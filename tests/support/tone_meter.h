#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace merrow::media {
class WebRtcMediaSession;
}

namespace merrow::test {

// Watches what a call's media session receives: decoded buffers that carry a tone near the
// expected frequency (by zero crossings, where they go to the speaker) and RTP packets entering
// the decoder. Must outlive the session's pipeline once attached.
struct ToneMeter {
    double expectedHz = 0;
    std::atomic<int> buffers{0};
    std::atomic<int> toneBuffers{0};
    std::atomic<int> packets{0};

    // False when the session has no pipeline (or not the elements looked for).
    bool attach(media::WebRtcMediaSession &session);

    // True when at least `count` more tone buffers arrive within the limit.
    bool receivesTone(int count = 25, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
    // True when no more tone buffers (packets) arrive: what was in flight has drained within a
    // bounded time and the counter then stays still for a while.
    bool toneStops();
    bool packetsStop();

    // True when the counter comes to rest within `limit` and then stays still for `quiet`.
    static bool comesToRest(const std::atomic<int> &counter,
                            std::chrono::milliseconds quiet = std::chrono::milliseconds(600),
                            std::chrono::milliseconds limit = std::chrono::milliseconds(4000));
};

// The STUN server a session's webrtcbin uses; empty without a pipeline.
QString stunServerOf(media::WebRtcMediaSession &session);
// Whether the ICE agent of a session's webrtcbin looks for a UPnP router; nullopt without a pipeline.
std::optional<bool> iceAgentUsesUpnp(media::WebRtcMediaSession &session);

} // namespace merrow::test
