#include "media/webrtc_media_session.h"

#include "core/clock.h"
#include "media/audio_device_elements.h"
#include "media/audio_device_monitor.h"
#include "media/gst_support.h"
#include "media/sdp_rules.h"
#include "media/webrtc_media_session_probe.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSet>

#include <gst/audio/gstaudiobasesrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <vector>

namespace merrow::media {

namespace {

std::atomic<int> s_livePipelines{0};

using Reply = std::shared_ptr<GstStructure>;

const QString kClosed = QStringLiteral("The call's media was closed");

GstElement *make(const char *factory, const char *name = nullptr)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw MediaError(
            QStringLiteral("The GStreamer element \"%1\" is not installed").arg(QString::fromUtf8(factory)));
    return element;
}

void link(std::initializer_list<GstElement *> chain)
{
    GstElement *previous = nullptr;
    for (GstElement *element : chain) {
        if (previous && !gst_element_link(previous, element))
            throw MediaError(
                QStringLiteral("Could not link %1 to %2")
                    .arg(QString::fromUtf8(GST_ELEMENT_NAME(previous)), QString::fromUtf8(GST_ELEMENT_NAME(element))));
        previous = element;
    }
}

int dtmfEventOf(QChar tone)
{
    const char c = tone.toUpper().toLatin1();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == '*')
        return 10;
    if (c == '#')
        return 11;
    if (c >= 'A' && c <= 'D')
        return 12 + (c - 'A');
    return -1;
}

QChar toneOf(int event)
{
    static const char tones[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? QChar::fromLatin1(tones[event]) : QChar();
}

// "stun:host:port" as the ICE server lists write it; webrtcbin wants "stun://host:port".
QString webrtcbinStunUri(const QString &server)
{
    QString address = server.trimmed();
    if (address.startsWith(QLatin1String("stun://"), Qt::CaseInsensitive))
        return address;
    if (address.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
        address = address.mid(5);
    return QStringLiteral("stun://") + address;
}

QString sdpText(const GstSDPMessage *sdp)
{
    gchar *text = gst_sdp_message_as_text(sdp);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *d) const { gst_webrtc_session_description_free(d); }
};
using Description = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

// What the pad-added handler needs: it runs on a streaming thread and links the new pad at once
// (data is already waiting on it), touching only GStreamer objects.
struct ReceiveLinks {
    GstElement *opusInput = nullptr;
    GstElement *dtmfInput = nullptr;
    ~ReceiveLinks()
    {
        gst_object_unref(opusInput);
        gst_object_unref(dtmfInput);
    }
};

void linkReceivedPad(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto *links = static_cast<ReceiveLinks *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString encoding;
    if (caps && gst_caps_get_size(caps) > 0) {
        if (const gchar *name = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
            encoding = QString::fromUtf8(name).toUpper();
    }
    if (caps)
        gst_caps_unref(caps);
    GstElement *target = nullptr;
    if (encoding == QLatin1String("OPUS"))
        target = links->opusInput;
    else if (encoding == QLatin1String("TELEPHONE-EVENT"))
        target = links->dtmfInput;
    GstRef<GstPad> sinkPad(target ? gst_element_get_static_pad(target, "sink") : nullptr);
    if (sinkPad && !gst_pad_is_linked(sinkPad.get()) && gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK)
        return;
    // Anything else is dropped quietly so that it can't stop the stream.
    GstRef<GstObject> parent(gst_element_get_parent(webrtc));
    if (!parent)
        return;
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(parent.get()), sink);
    gst_element_sync_state_with_parent(sink);
    GstRef<GstPad> fakePad(gst_element_get_static_pad(sink, "sink"));
    gst_pad_link(pad, fakePad.get());
}

// The playout side's way in. Whatever the device does (fails, goes away, is being swapped, or there
// is none), the stream that feeds it carries on: buffers it can't take are dropped.
GstFlowReturn forgivingChain(GstPad *pad, GstObject *parent, GstBuffer *buffer)
{
    gst_proxy_pad_chain_default(pad, parent, buffer);
    return GST_FLOW_OK;
}

GstFlowReturn forgivingChainList(GstPad *pad, GstObject *parent, GstBufferList *list)
{
    gst_proxy_pad_chain_list_default(pad, parent, list);
    return GST_FLOW_OK;
}

// A capture device that fails ends its stream; the call's sending stream must not end with it.
GstPadProbeReturn dropEndOfStream(GstPad *, GstPadProbeInfo *info, gpointer)
{
    return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Capture in whole Opus frames: half the wake-ups of a device's default 10 ms.
constexpr int kFrameMicroseconds = 20000;
constexpr int kFrameSamples = 960;

void captureWholeFrames(GstBin *, GstBin *, GstElement *element, gpointer)
{
    if (GST_IS_AUDIO_BASE_SRC(element))
        g_object_set(element, "latency-time", gint64(kFrameMicroseconds), nullptr);
}

// Sinks that join a running call must not wait to preroll: the pipeline would lose its state.
void playWithoutPreroll(GstBin *, GstBin *, GstElement *element, gpointer)
{
    if (GST_IS_BASE_SINK(element))
        g_object_set(element, "async", FALSE, nullptr);
}

// Voice as the call carries it on both sides of Opus: mono at Opus's own rate.
constexpr const char *kVoiceFormat = "audio/x-raw, format=S16LE, rate=48000, channels=1";

GstElement *makeVoiceFormat()
{
    GstElement *filter = make("capsfilter");
    GstCaps *caps = gst_caps_from_string(kVoiceFormat);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return filter;
}

// Whether an open device captures or plays the call's format itself (sound servers convert for
// their clients; hardware opened directly may not).
bool takesVoiceFormat(GstElement *device, bool input)
{
    GstRef<GstPad> pad(gst_element_get_static_pad(device, input ? "src" : "sink"));
    if (!pad)
        return false;
    GstCaps *voice = gst_caps_from_string(kVoiceFormat);
    GstCaps *caps = gst_pad_query_caps(pad.get(), voice);
    const bool takes = caps && !gst_caps_is_empty(caps);
    if (caps)
        gst_caps_unref(caps);
    gst_caps_unref(voice);
    return takes;
}

// webrtcbin holds every outgoing packet in a clocksync until its running time plus the upstream
// latency has passed. The call's audio comes from a live source that is paced already: holding it
// only adds delay and a sleep and wake-up per packet on the sending thread.
// It also keeps a copy of every sent packet for retransmission and FEC, which a call never
// negotiates.
void sendWithoutHolding(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
    if (g_str_equal(name, "clocksync"))
        g_object_set(element, "sync", FALSE, nullptr);
    else if (g_str_equal(name, "rtpstorage"))
        g_object_set(element, "size-time", guint64(0), nullptr);
}

// Gives a bin the pad of an element inside it, under the same name.
GstPad *addGhostPad(GstElement *bin, GstElement *inner, const char *name)
{
    GstRef<GstPad> target(gst_element_get_static_pad(inner, name));
    GstPad *ghost = gst_ghost_pad_new(name, target.get());
    gst_element_add_pad(bin, ghost);
    return ghost;
}

} // namespace

int WebRtcMediaSession::livePipelines()
{
    return s_livePipelines.load();
}

class WebRtcMediaSessionPrivate {
public:
    WebRtcMediaSessionPrivate(WebRtcMediaSession *owner, MediaOptions options, WebRtcMediaConfig config);

    static const WebRtcMediaSessionPrivate &of(const WebRtcMediaSession &session) { return *session.d; }

    enum class Phase { idle, offering, offered, answering, connected, closed };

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

    void buildPipeline(int opusPayload, int dtmfPayload);
    void buildCaptureSide();
    void buildPlayoutSide();
    void startFlowing();
    void applyHold();
    std::optional<QString> wantedDevice(const DeviceSide &side) const;
    void applyDevices();
    bool useDevice(DeviceSide &side, const std::optional<QString> &wanted);
    void releaseDevice(DeviceSide &side);
    void onDeviceSelected(DeviceSide &side);
    bool deviceFailed(GstObject *source, const QString &error);
    Deferred<std::shared_ptr<GstStructure>> emitWithPromise(const char *signal,
                                                            GstWebRTCSessionDescription *description);
    QCoro::Task<> setDescription(const char *signal, GstWebRTCSessionDescription *description);
    QCoro::Task<QString> completeLocalDescription();
    void onBusMessage(GstMessage *message);
    void onIceConnectionState();
    void onGatheringState();
    void connectToQt(const char *signal, void (WebRtcMediaSessionPrivate::*handler)());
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

    QList<Deferred<std::shared_ptr<GstStructure>>> m_pendingReplies;
    QList<Deferred<bool>> m_pendingGathering;
};

WebRtcMediaSession::WebRtcMediaSession(MediaOptions options, WebRtcMediaConfig config, QObject *parent)
    : MediaSession(parent), d(std::make_unique<WebRtcMediaSessionPrivate>(this, std::move(options), std::move(config)))
{}

WebRtcMediaSession::~WebRtcMediaSession()
{
    d->close();
}

QCoro::Task<QString> WebRtcMediaSession::createOffer()
{
    return d->createOffer();
}
QCoro::Task<> WebRtcMediaSession::setRemoteAnswer(const QString &sdp)
{
    return d->setRemoteAnswer(sdp);
}
QCoro::Task<QString> WebRtcMediaSession::createAnswer(const QString &remoteOffer)
{
    return d->createAnswer(remoteOffer);
}
void WebRtcMediaSession::setHold(bool onHold)
{
    d->setHold(onHold);
}
void WebRtcMediaSession::setRemoteHold(bool held)
{
    d->setRemoteHold(held);
}
void WebRtcMediaSession::setMuted(bool muted)
{
    d->setMuted(muted);
}
bool WebRtcMediaSession::isMuted() const
{
    return d->m_muted;
}
bool WebRtcMediaSession::sendDtmf(const QString &tones)
{
    return d->sendDtmf(tones);
}
void WebRtcMediaSession::close()
{
    d->close();
}
bool WebRtcMediaSession::isDtmfNegotiated() const
{
    return d->m_dtmfPayload.has_value();
}
bool WebRtcMediaSession::hasPipeline() const
{
    return d->m_pipeline != nullptr;
}

GstElement *pipelineOf(const WebRtcMediaSession &session)
{
    return WebRtcMediaSessionPrivate::of(session).m_pipeline;
}

WebRtcMediaSessionPrivate::WebRtcMediaSessionPrivate(WebRtcMediaSession *owner, MediaOptions options,
                                                     WebRtcMediaConfig config)
    : q(owner), m_options(std::move(options)), m_config(std::move(config)),
      m_bridge(std::make_shared<ThreadBridge>(owner))
{
    ensureGstInitialized();
    if (!m_config.timers) {
        m_ownTimers = std::make_unique<QtTimers>();
        m_config.timers = m_ownTimers.get();
    }
    m_capture.kind = AudioDeviceInfo::Kind::input;
    m_capture.pinned = m_options.inputDeviceId;
    m_capture.fixed = m_options.useTestSource;
    m_playout.kind = AudioDeviceInfo::Kind::output;
    m_playout.pinned = m_options.outputDeviceId;
    m_playout.fixed = m_options.discardPlayout;
    m_devices = m_config.devices;
    if (m_devices) {
        QObject::connect(m_devices, &AudioDeviceMonitor::devicesChanged, q, [this] {
            // A device that failed may work again once the system has changed.
            m_capture.failed.clear();
            m_playout.failed.clear();
            applyDevices();
        });
        QObject::connect(m_devices, &AudioDeviceMonitor::inputSelected, q, [this] { onDeviceSelected(m_capture); });
        QObject::connect(m_devices, &AudioDeviceMonitor::outputSelected, q, [this] { onDeviceSelected(m_playout); });
    }
}

void WebRtcMediaSessionPrivate::checkOpen() const
{
    if (m_phase == Phase::closed)
        throw MediaError(kClosed);
}

void WebRtcMediaSessionPrivate::connectToQt(const char *signal, void (WebRtcMediaSessionPrivate::*handler)())
{
    struct Notify {
        std::shared_ptr<ThreadBridge> bridge;
        WebRtcMediaSessionPrivate *session;
        void (WebRtcMediaSessionPrivate::*handler)();
    };
    g_signal_connect_data(
        m_webrtc, signal, G_CALLBACK(+[](GstElement *, GParamSpec *, gpointer data) {
            auto *notify = static_cast<Notify *>(data);
            auto *session = notify->session;
            auto member = notify->handler;
            // Runs only while the session lives: the bridge posts to it as the context object.
            notify->bridge->post([session, member] { (session->*member)(); });
        }),
        new Notify{m_bridge, this, handler}, [](gpointer data, GClosure *) { delete static_cast<Notify *>(data); },
        GConnectFlags(0));
}

void WebRtcMediaSessionPrivate::buildPipeline(int opusPayload, int dtmfPayload)
{
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call")));
    ++s_livePipelines;
    g_object_weak_ref(
        G_OBJECT(m_pipeline), [](gpointer, GObject *) { --s_livePipelines; }, nullptr);
    GstBin *bin = GST_BIN(m_pipeline);
    // Devices come and go during a call: the pipeline keeps time by the system clock, never by a
    // device's.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);

    // Sending: capture -> mute -> Opus -> RTP, mixed with telephone-events -> hold valve -> webrtcbin.
    buildCaptureSide();
    m_mute = make("volume", "capture_mute");
    g_object_set(m_mute, "mute", m_muted ? TRUE : FALSE, nullptr);
    GstElement *encoder = make("opusenc", "tx_encoder");
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    // Speech: the bit rate browsers use for voice, at half the encoder's effort.
    g_object_set(encoder, "bitrate", 32000, "complexity", 5, nullptr);
    m_payloader = make("rtpopuspay");
    g_object_set(m_payloader, "pt", opusPayload, nullptr);
    m_dtmfSource = make("rtpdtmfsrc", "tx_dtmf");
    g_object_set(m_dtmfSource, "pt", dtmfPayload, "clock-rate", 48000, nullptr);
    GstElement *mux = make("rtpdtmfmux");
    m_sendValve = make("valve", "tx_hold");
    m_webrtc = make("webrtcbin", "webrtc");
    g_signal_connect(m_webrtc, "deep-element-added", G_CALLBACK(sendWithoutHolding), nullptr);
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (!m_options.stunServers.isEmpty()) {
        // webrtcbin takes one STUN server.
        const QString first = m_options.stunServers.first();
        g_object_set(m_webrtc, "stun-server", webrtcbinStunUri(first).toUtf8().constData(), nullptr);
        if (m_options.stunServers.size() > 1)
            m_config.log.d(QStringLiteral("WebRtcMediaSession:buildPipeline uses STUN server %1; not used: %2")
                               .arg(first, m_options.stunServers.mid(1).join(QStringLiteral(", "))));
    }
    gst_bin_add_many(bin, m_mute, encoder, m_payloader, m_dtmfSource, mux, m_sendValve, m_webrtc, nullptr);
    link({m_capture.bin, m_mute, encoder, m_payloader});
    {
        GstRef<GstPad> payloaded(gst_element_get_static_pad(m_payloader, "src"));
        GstRef<GstPad> muxIn(gst_element_request_pad_simple(mux, "sink_%u"));
        if (gst_pad_link(payloaded.get(), muxIn.get()) != GST_PAD_LINK_OK)
            throw MediaError(QStringLiteral("Could not link the RTP mixer"));
    }
    m_dtmfMux = mux;
    link({mux, m_sendValve});
    {
        GstRef<GstPad> valveOut(gst_element_get_static_pad(m_sendValve, "src"));
        GstRef<GstPad> webrtcIn(gst_element_request_pad_simple(m_webrtc, "sink_%u"));
        if (!webrtcIn || gst_pad_link(valveOut.get(), webrtcIn.get()) != GST_PAD_LINK_OK)
            throw MediaError(QStringLiteral("Could not link to webrtcbin"));
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(webrtcIn.get(), "transceiver", &transceiver, nullptr);
        if (!transceiver)
            throw MediaError(QStringLiteral("webrtcbin made no transceiver"));
        QString preferences =
            QStringLiteral(
                "application/x-rtp, media=audio, encoding-name=OPUS, clock-rate=48000, payload=%1, "
                "encoding-params=(string)2, minptime=(string)10, useinbandfec=(string)1; "
                "application/x-rtp, media=audio, encoding-name=TELEPHONE-EVENT, clock-rate=48000, payload=%2")
                .arg(opusPayload)
                .arg(dtmfPayload);
        if (m_phase == Phase::offering)
            preferences +=
                QStringLiteral(
                    "; application/x-rtp, media=audio, encoding-name=TELEPHONE-EVENT, clock-rate=8000, payload=%1")
                    .arg(kDtmfPayload8k);
        GstCaps *caps = gst_caps_from_string(preferences.toUtf8().constData());
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                     nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
    }

    // Receiving: webrtcbin -> Opus decoder -> hold valve -> playout; telephone-events -> depayloader.
    GstElement *depay = make("rtpopusdepay", "rx_depay");
    GstElement *decoder = make("opusdec", "rx_decoder");
    g_object_set(decoder, "plc", TRUE, nullptr);
    m_receiveValve = make("valve", "rx_hold");
    applyHold();
    buildPlayoutSide();
    GstElement *dtmfDepay = make("rtpdtmfdepay", "rx_dtmf");
    GstElement *dtmfSink = make("fakesink");
    g_object_set(dtmfSink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(bin, depay, decoder, m_receiveValve, dtmfDepay, dtmfSink, nullptr);
    link({depay, decoder, m_receiveValve, m_playout.bin});
    link({dtmfDepay, dtmfSink});
    auto *links = new ReceiveLinks{GST_ELEMENT(gst_object_ref(depay)), GST_ELEMENT(gst_object_ref(dtmfDepay))};
    g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(linkReceivedPad), links,
        [](gpointer data, GClosure *) { delete static_cast<ReceiveLinks *>(data); }, GConnectFlags(0));

    if (m_options.addLoopbackCandidates) {
        GObject *ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        gboolean added = FALSE;
        if (ice) {
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
            g_object_unref(ice);
        }
        if (!added)
            throw MediaError(QStringLiteral("Could not add the loopback address to ICE"));
    }
    connectToQt("notify::ice-gathering-state", &WebRtcMediaSessionPrivate::onGatheringState);
    connectToQt("notify::ice-connection-state", &WebRtcMediaSessionPrivate::onIceConnectionState);
    connectToQt("notify::connection-state", &WebRtcMediaSessionPrivate::onIceConnectionState);

    GstRef<GstBus> bus(gst_element_get_bus(m_pipeline));
    forwardBusToQt(bus.get(), m_bridge, [this](GstMessage *message) { onBusMessage(message); });

    // Paused until the local description is set: webrtcbin reads the formats it may offer from
    // the not yet negotiated sending path.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("The call's audio pipeline could not start"));
}

void WebRtcMediaSessionPrivate::startFlowing()
{
    // The telephone-event source joins only now: while webrtcbin builds its description the mixer
    // must report the Opus path alone, or Opus drops out of the description.
    GstRef<GstPad> dtmfOut(gst_element_get_static_pad(m_dtmfSource, "src"));
    GstRef<GstPad> muxPriority(gst_element_request_pad_simple(m_dtmfMux, "priority_sink_%u"));
    if (!muxPriority || gst_pad_link(dtmfOut.get(), muxPriority.get()) != GST_PAD_LINK_OK)
        throw MediaError(QStringLiteral("Could not link the telephone-event source"));
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("The call's audio pipeline could not start"));
    // The devices join the running pipeline the way any later device does.
    m_flowing = true;
    applyDevices();
}

void WebRtcMediaSessionPrivate::buildCaptureSide()
{
    // Whatever the device gives, voice goes out in the call's format.
    m_capture.bin = gst_bin_new("capture");
    m_capture.edge = makeVoiceFormat();
    gst_bin_add(GST_BIN(m_capture.bin), m_capture.edge);
    addGhostPad(m_capture.bin, m_capture.edge, "src");
    g_signal_connect(m_capture.bin, "deep-element-added", G_CALLBACK(captureWholeFrames), nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_capture.bin);
    if (m_capture.fixed) {
        GstElement *tone = make("audiotestsrc");
        g_object_set(tone, "is-live", TRUE, "freq", m_options.testToneFrequency, "volume", 0.5, "samplesperbuffer",
                     kFrameSamples, nullptr);
        gst_bin_add(GST_BIN(m_capture.bin), tone);
        link({tone, m_capture.edge});
        m_capture.device = tone;
    }
}

void WebRtcMediaSessionPrivate::buildPlayoutSide()
{
    // The decoder hands over the call's format, whatever the device takes: left to itself it
    // would decode in stereo for a stereo device, twice the work for the same mono voice.
    m_playout.bin = gst_bin_new("playout");
    m_playout.edge = makeVoiceFormat();
    gst_bin_add(GST_BIN(m_playout.bin), m_playout.edge);
    GstPad *way = addGhostPad(m_playout.bin, m_playout.edge, "sink");
    gst_pad_set_chain_function(way, forgivingChain);
    gst_pad_set_chain_list_function(way, forgivingChainList);
    g_signal_connect(m_playout.bin, "deep-element-added", G_CALLBACK(playWithoutPreroll), nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_playout.bin);
    if (m_playout.fixed) {
        GstElement *nowhere = make("fakesink");
        g_object_set(nowhere, "sync", FALSE, nullptr);
        gst_bin_add(GST_BIN(m_playout.bin), nowhere);
        link({m_playout.edge, nowhere});
        m_playout.device = nowhere;
    }
}

std::optional<QString> WebRtcMediaSessionPrivate::wantedDevice(const DeviceSide &side) const
{
    const bool input = side.kind == AudioDeviceInfo::Kind::input;
    QList<AudioDeviceInfo> listed;
    if (m_devices) {
        try {
            listed = input ? m_devices->inputDevices() : m_devices->outputDevices();
        } catch (const MediaError &) {
            listed.clear();
        }
    }
    // Nothing listed (no monitor, or no sound server it can see): the system picks the device.
    if (listed.isEmpty())
        return side.failed.contains(QString()) ? std::nullopt : std::optional<QString>(QString());
    auto usable = [&](const QString &id) {
        return !id.isEmpty() && !side.failed.contains(id)
            && std::any_of(listed.begin(), listed.end(), [&](const AudioDeviceInfo &d) { return d.id == id; });
    };
    const QString chosen =
        !side.pinned.isEmpty() ? side.pinned : (input ? m_devices->selectedInputId() : m_devices->selectedOutputId());
    if (usable(chosen))
        return chosen;
    const auto fallback = m_devices->defaultDevice(side.kind);
    if (fallback && usable(fallback->id))
        return fallback->id;
    for (const auto &device : listed) {
        if (usable(device.id))
            return device.id;
    }
    return std::nullopt;
}

void WebRtcMediaSessionPrivate::applyDevices()
{
    if (m_phase == Phase::closed || !m_flowing)
        return;
    for (DeviceSide *side : {&m_capture, &m_playout}) {
        if (side->fixed)
            continue;
        // Each failed attempt rules a device out, so this ends.
        for (;;) {
            const auto wanted = wantedDevice(*side);
            if (wanted == side->id && (side->device || !wanted))
                break;
            if (useDevice(*side, wanted))
                break;
        }
    }
}

bool WebRtcMediaSessionPrivate::useDevice(DeviceSide &side, const std::optional<QString> &wanted)
{
    const bool input = side.kind == AudioDeviceInfo::Kind::input;
    const QString what = input ? QStringLiteral("capture") : QStringLiteral("playout");
    // The old device goes first: a capture device's thread must stop before it is unlinked, and some
    // devices can be opened only once.
    releaseDevice(side);
    side.id = wanted;
    if (!wanted) {
        m_config.log.d(QStringLiteral("WebRtcMediaSession: no audio device left for the %1").arg(what));
        return true;
    }
    GstElement *device = nullptr;
    if (wanted->isEmpty())
        device = gst_element_factory_make(input ? "autoaudiosrc" : "autoaudiosink", nullptr);
    else if (m_devices)
        device = createDeviceElement(*m_devices, *wanted, side.kind);
    bool started = false;
    if (device) {
        side.device = device;
        gst_bin_add(GST_BIN(side.bin), device);
        if (input) {
            GstRef<GstPad> out(gst_element_get_static_pad(device, "src"));
            if (out)
                gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, dropEndOfStream, nullptr, nullptr);
        }
        // Opened first, so that it tells what it really takes; converters only when it needs them.
        if (gst_element_set_state(device, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            if (!takesVoiceFormat(device, input)) {
                for (const char *factory : {"audioconvert", "audioresample"}) {
                    if (GstElement *converter = gst_element_factory_make(factory, nullptr)) {
                        side.converters.push_back(converter);
                        gst_bin_add(GST_BIN(side.bin), converter);
                    }
                }
            }
            std::vector<GstElement *> chain = side.converters;
            if (input) {
                chain.insert(chain.begin(), device);
                chain.push_back(side.edge);
            } else {
                chain.insert(chain.begin(), side.edge);
                chain.push_back(device);
            }
            started = true;
            for (size_t i = 1; i < chain.size() && started; ++i)
                started = gst_element_link(chain[i - 1], chain[i]);
            for (GstElement *converter : side.converters)
                started = started && gst_element_sync_state_with_parent(converter);
            started = started && gst_element_sync_state_with_parent(device);
        }
    }
    if (!started) {
        m_config.log.e(QStringLiteral("WebRtcMediaSession:device"),
                       QStringLiteral("the %1 device could not be opened: %2").arg(what, *wanted));
        side.failed.insert(*wanted);
        releaseDevice(side);
        side.id.reset();
        return false;
    }
    m_config.log.d(QStringLiteral("WebRtcMediaSession: the %1 uses %2%3")
                       .arg(what, wanted->isEmpty() ? QStringLiteral("the system's device") : *wanted,
                            side.converters.empty() ? QString() : QStringLiteral(" through converters")));
    return true;
}

void WebRtcMediaSessionPrivate::releaseDevice(DeviceSide &side)
{
    GstElement *device = std::exchange(side.device, nullptr);
    if (!device)
        return;
    // Stopped before it is unlinked: a capture device's thread is gone, and what the playout side
    // still sends to a stopped sink is dropped by its forgiving way in.
    gst_element_set_state(device, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(side.bin), device);
    for (GstElement *converter : std::exchange(side.converters, {})) {
        gst_element_set_state(converter, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(side.bin), converter);
    }
}

void WebRtcMediaSessionPrivate::onDeviceSelected(DeviceSide &side)
{
    // The newest choice wins over a device named for this call, and gets a fresh chance.
    side.pinned.clear();
    side.failed.clear();
    applyDevices();
}

bool WebRtcMediaSessionPrivate::deviceFailed(GstObject *source, const QString &error)
{
    // An element no longer in the pipeline is a device already let go: its last words don't count.
    if (!source || !gst_object_has_as_ancestor(source, GST_OBJECT(m_pipeline))) {
        m_config.log.d(QStringLiteral("WebRtcMediaSession: a device already let go reported: ") + error);
        return true;
    }
    for (DeviceSide *side : {&m_capture, &m_playout}) {
        if (side->fixed || !side->bin || !gst_object_has_as_ancestor(source, GST_OBJECT(side->bin)))
            continue;
        // The call goes on without it, on the next device there is.
        m_config.log.e(QStringLiteral("WebRtcMediaSession:device"), error);
        if (side->id)
            side->failed.insert(*side->id);
        releaseDevice(*side);
        applyDevices();
        return true;
    }
    return false;
}

Deferred<Reply> WebRtcMediaSessionPrivate::emitWithPromise(const char *signal, GstWebRTCSessionDescription *description)
{
    struct PromiseData {
        std::shared_ptr<ThreadBridge> bridge;
        Deferred<Reply> result;
    };
    Deferred<Reply> result;
    m_pendingReplies.removeIf([](const Deferred<Reply> &d) { return d.isDone(); });
    m_pendingReplies.append(result);
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *answered, gpointer data) {
            auto *promiseData = static_cast<PromiseData *>(data);
            const bool replied = gst_promise_wait(answered) == GST_PROMISE_RESULT_REPLIED;
            const GstStructure *reply = replied ? gst_promise_get_reply(answered) : nullptr;
            QString error = replied ? QString() : QStringLiteral("webrtcbin did not answer");
            if (reply && gst_structure_has_field(reply, "error")) {
                GError *gerror = nullptr;
                gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
                error = takeErrorText(gerror);
            }
            Reply copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure *s) {
                if (s)
                    gst_structure_free(s);
            });
            auto deferred = promiseData->result;
            promiseData->bridge->post([deferred, copy, error]() mutable {
                if (error.isEmpty())
                    deferred.resolve(copy);
                else
                    deferred.fail(error);
            });
        },
        new PromiseData{m_bridge, result}, [](gpointer data) { delete static_cast<PromiseData *>(data); });
    if (description)
        g_signal_emit_by_name(m_webrtc, signal, description, promise);
    else
        g_signal_emit_by_name(m_webrtc, signal, nullptr, promise);
    gst_promise_unref(promise);
    return result;
}

QCoro::Task<> WebRtcMediaSessionPrivate::setDescription(const char *signal, GstWebRTCSessionDescription *description)
{
    auto alive = m_alive;
    co_await emitWithPromise(signal, description);
    if (!*alive)
        throw MediaError(kClosed);
}

QCoro::Task<QString> WebRtcMediaSessionPrivate::completeLocalDescription()
{
    auto alive = m_alive;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        // Our SIP peers don't trickle: wait for the candidates, but not beyond the gathering limit.
        Deferred<bool> gathered;
        m_pendingGathering.append(gathered);
        Timer limit = m_config.timers->singleShot(m_config.iceGatheringLimit, q,
                                                  [gathered]() mutable { gathered.resolve(false); });
        const bool complete = co_await gathered;
        if (!*alive) {
            limit.detach();
            throw MediaError(kClosed);
        }
        m_pendingGathering.removeIf([](const Deferred<bool> &d) { return d.isDone(); });
        if (!complete)
            m_config.log.d(QStringLiteral(
                "WebRtcMediaSession: ICE gathering not complete in time; sending the candidates found so far"));
    }
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_webrtc, "local-description", &local, nullptr);
    if (!local)
        throw MediaError(QStringLiteral("webrtcbin has no local description"));
    Description guard(local);
    GstSDPMessage *sent = nullptr;
    gst_sdp_message_copy(local->sdp, &sent);
    dropTrickleOption(sent);
    const QString result = sdpText(sent);
    gst_sdp_message_free(sent);
    co_return result;
}

QCoro::Task<QString> WebRtcMediaSessionPrivate::createOffer()
{
    m_config.log.d(QStringLiteral("WebRtcMediaSession:createOffer"));
    checkOpen();
    if (m_phase != Phase::idle)
        throw MediaError(QStringLiteral("This call's media was already negotiated"));
    m_phase = Phase::offering;
    auto alive = m_alive;
    try {
        buildPipeline(kOpusPayload, kDtmfPayload48k);
        Reply reply = co_await emitWithPromise("create-offer", nullptr);
        if (!*alive)
            throw MediaError(kClosed);
        GstWebRTCSessionDescription *offer = nullptr;
        if (reply)
            gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        if (!offer)
            throw MediaError(QStringLiteral("webrtcbin made no offer"));
        Description guard(offer);
        completeOffer(offer->sdp);
        co_await setDescription("set-local-description", offer);
        startFlowing();
        QString text = co_await completeLocalDescription();
        m_phase = Phase::offered;
        co_return text;
    } catch (const std::exception &error) {
        if (*alive)
            m_config.log.e(QStringLiteral("WebRtcMediaSession:createOffer"), QString::fromUtf8(error.what()));
        throw;
    }
}

QCoro::Task<> WebRtcMediaSessionPrivate::setRemoteAnswer(const QString &sdp)
{
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setRemoteAnswer"));
    checkOpen();
    if (m_phase != Phase::offered)
        throw MediaError(QStringLiteral("There is no offer of ours to answer"));
    auto alive = m_alive;
    try {
        GstSDPMessage *message = parseSdp(sdp);
        RemoteAudio remote;
        try {
            remote = checkRemoteSdp(message, true);
        } catch (...) {
            gst_sdp_message_free(message);
            throw;
        }
        Description answer(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message));
        co_await setDescription("set-remote-description", answer.get());
        // Send with the payload types the answer uses.
        g_object_set(m_payloader, "pt", remote.opusPayload, nullptr);
        m_dtmfPayload = remote.dtmfPayload48k;
        if (m_dtmfPayload)
            g_object_set(m_dtmfSource, "pt", *m_dtmfPayload, nullptr);
        m_phase = Phase::connected;
    } catch (const std::exception &error) {
        if (*alive)
            m_config.log.e(QStringLiteral("WebRtcMediaSession:setRemoteAnswer"), QString::fromUtf8(error.what()));
        throw;
    }
}

QCoro::Task<QString> WebRtcMediaSessionPrivate::createAnswer(const QString &remoteOffer)
{
    m_config.log.d(QStringLiteral("WebRtcMediaSession:createAnswer"));
    checkOpen();
    if (m_phase != Phase::idle)
        throw MediaError(QStringLiteral("This call's media was already negotiated"));
    auto alive = m_alive;
    try {
        GstSDPMessage *message = parseSdp(remoteOffer);
        RemoteAudio remote;
        try {
            remote = checkRemoteSdp(message, false);
        } catch (...) {
            gst_sdp_message_free(message);
            throw;
        }
        Description offer(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message));
        m_phase = Phase::answering;
        buildPipeline(remote.opusPayload, remote.dtmfPayload48k.value_or(kDtmfPayload48k));
        co_await setDescription("set-remote-description", offer.get());
        Reply reply = co_await emitWithPromise("create-answer", nullptr);
        if (!*alive)
            throw MediaError(kClosed);
        GstWebRTCSessionDescription *answer = nullptr;
        if (reply)
            gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
        if (!answer)
            throw MediaError(QStringLiteral("webrtcbin made no answer"));
        Description guard(answer);
        if (remote.dtmfPayload48k)
            addDtmfToAnswer(answer->sdp, *remote.dtmfPayload48k);
        co_await setDescription("set-local-description", answer);
        startFlowing();
        m_dtmfPayload = remote.dtmfPayload48k;
        QString text = co_await completeLocalDescription();
        m_phase = Phase::connected;
        co_return text;
    } catch (const std::exception &error) {
        if (*alive)
            m_config.log.e(QStringLiteral("WebRtcMediaSession:createAnswer"), QString::fromUtf8(error.what()));
        throw;
    }
}

void WebRtcMediaSessionPrivate::setHold(bool onHold)
{
    if (m_phase == Phase::closed || m_onHold == onHold)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setHold ")
                   + (onHold ? QStringLiteral("on") : QStringLiteral("off")));
    m_onHold = onHold;
    applyHold();
}

void WebRtcMediaSessionPrivate::setRemoteHold(bool held)
{
    if (m_phase == Phase::closed || m_remoteHold == held)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setRemoteHold ")
                   + (held ? QStringLiteral("on") : QStringLiteral("off")));
    m_remoteHold = held;
    applyHold();
}

void WebRtcMediaSessionPrivate::applyHold()
{
    // Held by either side nothing is sent; held by us nothing is played out either.
    if (m_sendValve)
        g_object_set(m_sendValve, "drop", m_onHold || m_remoteHold ? TRUE : FALSE, nullptr);
    if (m_receiveValve)
        g_object_set(m_receiveValve, "drop", m_onHold ? TRUE : FALSE, nullptr);
}

void WebRtcMediaSessionPrivate::setMuted(bool muted)
{
    if (m_phase == Phase::closed || m_muted == muted)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setMuted ")
                   + (muted ? QStringLiteral("on") : QStringLiteral("off")));
    m_muted = muted;
    if (m_mute)
        g_object_set(m_mute, "mute", muted ? TRUE : FALSE, nullptr);
    Q_EMIT q->mutedChanged(muted);
}

bool WebRtcMediaSessionPrivate::sendDtmf(const QString &tones)
{
    if (m_phase == Phase::closed || !m_dtmfPayload || !m_dtmfSource || tones.isEmpty())
        return false;
    for (QChar tone : tones) {
        if (dtmfEventOf(tone) < 0)
            return false;
    }
    m_config.log.d(QStringLiteral("WebRtcMediaSession:sendDtmf"));
    m_dtmfQueue += tones;
    if (!m_dtmfTimer.isActive())
        nextDtmfTone();
    return true;
}

void WebRtcMediaSessionPrivate::nextDtmfTone()
{
    if (m_phase == Phase::closed || m_dtmfQueue.isEmpty())
        return;
    const int event = dtmfEventOf(m_dtmfQueue.front());
    m_dtmfQueue.remove(0, 1);
    startOrStopTone(event, true);
    // Each tone lasts 100 ms, followed by a 70 ms gap.
    m_dtmfTimer = m_config.timers->singleShot(std::chrono::milliseconds(100), q, [this, event] {
        startOrStopTone(event, false);
        m_dtmfTimer = m_config.timers->singleShot(std::chrono::milliseconds(70), q, [this] { nextDtmfTone(); });
    });
}

void WebRtcMediaSessionPrivate::startOrStopTone(int event, bool start)
{
    if (!m_dtmfSource)
        return;
    GstStructure *structure = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, event,
                                                "volume", G_TYPE_INT, 25, "start", G_TYPE_BOOLEAN, start, nullptr);
    GstRef<GstPad> pad(gst_element_get_static_pad(m_dtmfSource, "src"));
    if (!gst_pad_send_event(pad.get(), gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, structure)) && start)
        m_config.log.e(QStringLiteral("WebRtcMediaSession:sendDtmf"), QStringLiteral("the tone was not accepted"));
}

void WebRtcMediaSessionPrivate::onBusMessage(GstMessage *message)
{
    if (m_phase == Phase::closed)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        g_free(debug);
        const QString text = takeErrorText(error);
        if (!deviceFailed(GST_MESSAGE_SRC(message), text))
            fail(text);
        break;
    }
    case GST_MESSAGE_LATENCY:
        // A device that joins the running call (once it knows its format) asks for this: without the
        // pipeline's latency a sink plays everything late, that is, hardly at all.
        gst_bin_recalculate_latency(GST_BIN(m_pipeline));
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *structure = gst_message_get_structure(message);
        if (!structure || !gst_structure_has_name(structure, "dtmf-event"))
            break;
        gboolean start = TRUE;
        gst_structure_get_boolean(structure, "start", &start);
        int number = -1;
        if (start && gst_structure_get_int(structure, "number", &number) && !toneOf(number).isNull())
            Q_EMIT q->dtmfReceived(toneOf(number));
        break;
    }
    default:
        break;
    }
}

void WebRtcMediaSessionPrivate::onGatheringState()
{
    if (m_phase == Phase::closed || !m_webrtc)
        return;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    const auto pending = m_pendingGathering;
    for (auto deferred : pending)
        deferred.resolve(true);
}

void WebRtcMediaSessionPrivate::onIceConnectionState()
{
    if (m_phase == Phase::closed || !m_webrtc)
        return;
    GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    GstWebRTCPeerConnectionState peer = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "ice-connection-state", &ice, "connection-state", &peer, nullptr);
    if (ice == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        fail(QStringLiteral("No network path to the other party's media was found (ICE failed)"));
    else if (peer == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        fail(QStringLiteral("The secure media connection failed (DTLS)"));
}

void WebRtcMediaSessionPrivate::fail(const QString &reason)
{
    if (m_failed || m_phase == Phase::closed)
        return;
    m_failed = true;
    m_config.log.e(QStringLiteral("WebRtcMediaSession:failed"), reason);
    Q_EMIT q->failed(reason);
}

void WebRtcMediaSessionPrivate::close()
{
    if (m_phase == Phase::closed)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:close"));
    m_phase = Phase::closed;
    *m_alive = false;
    m_bridge->detach();
    m_dtmfTimer.cancel();
    m_dtmfQueue.clear();
    // Waiting offer/answer steps end with a failure once control is back in the event loop.
    for (auto pending : m_pendingReplies)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending]() mutable { pending.fail(kClosed); }, Qt::QueuedConnection);
    for (auto pending : m_pendingGathering)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending]() mutable { pending.fail(kClosed); }, Qt::QueuedConnection);
    m_pendingReplies.clear();
    m_pendingGathering.clear();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstRef<GstBus> bus(gst_element_get_bus(m_pipeline));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = m_webrtc = m_mute = m_dtmfMux = m_sendValve = m_receiveValve = m_dtmfSource = m_payloader = nullptr;
    for (DeviceSide *side : {&m_capture, &m_playout}) {
        side->bin = side->edge = side->device = nullptr;
        side->converters.clear();
        side->id.reset();
    }
    m_flowing = false;
}

WebRtcMediaEngine::WebRtcMediaEngine(WebRtcMediaConfig config) : m_config(std::move(config))
{}

std::unique_ptr<MediaSession> WebRtcMediaEngine::createSession(const MediaOptions &options)
{
    return std::make_unique<WebRtcMediaSession>(options, m_config);
}

} // namespace merrow::media
