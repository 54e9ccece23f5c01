#pragma once

#include "media/gst_support.h"
#include "media/media_session.h"
#include "media/sdp_rules.h"
#include "core/clock.h"

#include <QList>

#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <memory>

namespace merrow::media {

class AudioDeviceMonitor;

// What every session of an engine shares.
struct WebRtcMediaConfig {
    MediaLog log;
    Timers *timers = nullptr;                 // null: the Qt event loop's timers
    AudioDeviceMonitor *devices = nullptr;    // null: the system default devices only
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
    bool isMuted() const override { return m_muted; }
    bool sendDtmf(const QString &tones) override;
    void close() override;

    bool isDtmfNegotiated() const { return m_dtmfPayload.has_value(); }
    // The pipeline while the session is open (tests look at its elements); null once closed.
    GstElement *pipeline() const { return m_pipeline; }
    // Pipelines of all sessions not yet finalised by GStreamer (leak checks).
    static int livePipelines();

private:
    enum class Phase { idle, offering, offered, answering, connected, closed };

    void buildPipeline(int opusPayload, int dtmfPayload);
    void startFlowing();
    void applyHold();
    GstElement *makeEndpoint(const QString &optionId, bool input);
    Deferred<std::shared_ptr<GstStructure>> emitWithPromise(const char *signal, GstWebRTCSessionDescription *description);
    QCoro::Task<> setDescription(const char *signal, GstWebRTCSessionDescription *description);
    QCoro::Task<QString> completeLocalDescription();
    void onBusMessage(GstMessage *message);
    void onIceConnectionState();
    void onGatheringState();
    void connectToQt(const char *signal, void (WebRtcMediaSession::*handler)());
    void fail(const QString &reason);
    void checkOpen() const;
    void nextDtmfTone();
    void startOrStopTone(int event, bool start);

    MediaOptions m_options;
    WebRtcMediaConfig m_config;
    std::unique_ptr<Timers> m_ownTimers;
    std::shared_ptr<ThreadBridge> m_bridge;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Phase m_phase = Phase::idle;

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_mute = nullptr;
    GstElement *m_sendValve = nullptr;
    GstElement *m_receiveValve = nullptr;
    GstElement *m_dtmfSource = nullptr;
    GstElement *m_payloader = nullptr;
    GstElement *m_dtmfMux = nullptr;

    bool m_muted = false;
    bool m_onHold = false;
    bool m_remoteHold = false;
    bool m_failed = false;
    std::optional<int> m_dtmfPayload;
    QString m_dtmfQueue;
    Timer m_dtmfTimer;
    bool m_toneOn = false;

    QList<Deferred<std::shared_ptr<GstStructure>>> m_pendingReplies;
    QList<Deferred<bool>> m_pendingGathering;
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
