#pragma once

// A call's media internals, shared by the files that each handle one concern of it:
// webrtc_media_session (the public class and engine, hold, mute, DTMF, the bus, failure and close),
// webrtc_media_pipeline (building the pipeline), webrtc_media_devices (the devices the call plays and
// captures with) and webrtc_media_negotiation (offer, answer, descriptions, ICE gathering).
// Private to the media library: nothing outside src/media includes it.

#include "core/clock.h"
#include "core/live_count.h"
#include "media/audio_device_info.h"
#include "media/audio_device_monitor.h"
#include "media/gst_support.h"
#include "media/webrtc_media_session.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <gst/webrtc/webrtc.h>

#include <memory>
#include <optional>
#include <vector>

namespace merrow::media {

// What webrtcbin answers a promise with; null when it answered with nothing.
using Reply = std::shared_ptr<GstStructure>;

inline const QString kClosed = QStringLiteral("The call's media was closed");

// Voice as the call carries it on both sides of Opus: mono at Opus's own rate.
inline constexpr const char *kVoiceFormat = "audio/x-raw, format=S16LE, rate=48000, channels=1";

class WebRtcMediaSessionPrivate {
public:
    WebRtcMediaSessionPrivate(WebRtcMediaSession *owner, MediaOptions options, WebRtcMediaConfig config);

    static const WebRtcMediaSessionPrivate &of(const WebRtcMediaSession &session) { return *session.d; }

    enum class Phase { idle, offering, offered, answering, connected, closed };

    // ---- the session's operations (WebRtcMediaSession forwards to these) ----
    QCoro::Task<QString> createOffer();
    QCoro::Task<> setRemoteAnswer(const QString &sdp);
    QCoro::Task<QString> createAnswer(const QString &remoteOffer);
    void setHold(bool onHold);
    void setRemoteHold(bool held);
    void setMuted(bool muted);
    bool sendDtmf(const QString &tones);
    void close();

    // Where a device plugs into the call: capture or playout. The bin stays for the whole call and
    // speaks the call's audio format to the rest of the pipeline; the device inside it is swapped
    // on the Qt thread when devices come, go, fail or are chosen.
    struct DeviceSide {
        AudioDeviceInfo::Kind kind = AudioDeviceInfo::Kind::input;
        GstElement *bin = nullptr;            // the pipeline's
        GstElement *edge = nullptr;           // where the call's format begins or ends, in the bin
        GstElement *device = nullptr;         // the bin's while in use
        std::vector<GstElement *> converters; // between device and edge, for a device that needs them
        // The device in use: a listed device's id, empty for the system's own choice; none: no device.
        std::optional<QString> id;
        QString pinned;       // named in the call's options, until a device is selected
        QSet<QString> failed; // ids that failed since the devices last changed
        bool fixed = false;   // the test tone or the discarded playout: nothing to swap
    };

    // ---- the pipeline (webrtc_media_pipeline.cpp) ----
    void buildPipeline(int opusPayload, int dtmfPayload);
    void createPipeline();
    void buildSendingPath(int opusPayload, int dtmfPayload);
    GstElement *makeWebrtcbin();
    void switchOffRouterDiscovery(GstElement *webrtc);
    void linkToWebrtcbin(int opusPayload, int dtmfPayload);
    void buildReceivingPath();
    void addLoopbackCandidate();
    void watchPipeline();
    void buildCaptureSide();
    void buildPlayoutSide();
    void startFlowing();
    void connectToQt(const char *signal, void (WebRtcMediaSessionPrivate::*handler)());

    // ---- the devices (webrtc_media_devices.cpp) ----
    std::optional<QString> wantedDevice(const DeviceSide &side) const;
    void applyDevices();
    bool useDevice(DeviceSide &side, const std::optional<QString> &wanted);
    void releaseDevice(DeviceSide &side);
    void onDeviceSelected(DeviceSide &side);
    bool deviceFailed(GstObject *source, const QString &error);

    // ---- negotiation (webrtc_media_negotiation.cpp) ----
    Deferred<Reply> emitWithPromise(const char *signal, GstWebRTCSessionDescription *description);
    QCoro::Task<> setDescription(const char *signal, GstWebRTCSessionDescription *description);
    QCoro::Task<QString> completeLocalDescription();
    void onGatheringState();

    // ---- hold, DTMF, the bus, failure (webrtc_media_session.cpp) ----
    void applyHold();
    void onBusMessage(GstMessage *message);
    void onIceConnectionState();
    void fail(const QString &reason);
    void checkOpen() const;
    void nextDtmfTone();
    void startOrStopTone(int event, bool start);

    WebRtcMediaSession *q;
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
    DeviceSide m_capture;
    DeviceSide m_playout;
    QPointer<AudioDeviceMonitor> m_devices;
    bool m_flowing = false;

    bool m_muted = false;
    bool m_onHold = false;
    bool m_remoteHold = false;
    bool m_failed = false;
    std::optional<int> m_dtmfPayload;
    QString m_dtmfQueue;
    Timer m_dtmfTimer;
    bool m_toneOn = false;

    QList<Deferred<Reply>> m_pendingReplies;
    QList<Deferred<bool>> m_pendingGathering;

    LiveCount<WebRtcMediaSession> m_live;
};

} // namespace merrow::media
