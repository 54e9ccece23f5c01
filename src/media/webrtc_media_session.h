#pragma once

#include "media/media_log.h"
#include "media/media_session.h"

#include <chrono>
#include <memory>

namespace merrow {
class Timers;
}

namespace merrow::media {

class AudioDeviceMonitor;
class WebRtcMediaSessionPrivate;

// What every session of an engine shares.
struct WebRtcMediaConfig {
    MediaLog log;
    Timers *timers = nullptr;              // null: the Qt event loop's timers
    AudioDeviceMonitor *devices = nullptr; // null: the system default devices only
    std::chrono::milliseconds iceGatheringLimit{500};
};

// One call's audio on its own pipeline: capture (or a test tone) -> Opus -> RTP with RFC 4733
// telephone-event -> webrtcbin (ICE, DTLS-SRTP) -> Opus decoder -> playout.
class WebRtcMediaSession final : public MediaSession {
    Q_OBJECT
public:
    WebRtcMediaSession(MediaOptions options, WebRtcMediaConfig config, QObject *parent = nullptr);
    ~WebRtcMediaSession() override;

    QCoro::Task<QString> createOffer() override;
    QCoro::Task<> setRemoteAnswer(const QString &sdp) override;
    QCoro::Task<QString> createAnswer(const QString &remoteOffer) override;

    void setHold(bool onHold) override;
    void setRemoteHold(bool held) override;
    void setMuted(bool muted) override;
    bool isMuted() const override;
    bool sendDtmf(const QString &tones) override;
    void close() override;

    bool isDtmfNegotiated() const;
    // True while the session has a pipeline: from the first offer or answer until it is closed.
    bool hasPipeline() const;
    // Pipelines of all sessions not yet finalised by GStreamer (leak checks).
    static int livePipelines();
    // Sessions not deleted yet, closed ones included (leak checks).
    static int liveSessions();

private:
    // Also hands tests the pipeline (media/webrtc_media_session_probe.h).
    friend class WebRtcMediaSessionPrivate;
    std::unique_ptr<WebRtcMediaSessionPrivate> d;
};

// Makes WebRtcMediaSession objects; the selected devices come from the monitor when the options
// name none.
class WebRtcMediaEngine final : public MediaEngine {
public:
    explicit WebRtcMediaEngine(WebRtcMediaConfig config = {});
    std::unique_ptr<MediaSession> createSession(const MediaOptions &options) override;

private:
    WebRtcMediaConfig m_config;
};

} // namespace merrow::media
