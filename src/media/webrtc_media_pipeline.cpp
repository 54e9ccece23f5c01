// Building a call's pipeline: the sending and receiving paths around webrtcbin, the bins the
// devices plug into, and the start of the flow once the local description is set.

#include "media/webrtc_media_session_p.h"

#include "media/sdp_rules.h"

#include <gst/audio/gstaudiobasesrc.h>
#include <gst/base/gstbasesink.h>

#include <atomic>

namespace merrow::media {

namespace {

std::atomic<int> s_livePipelines{0};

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

GstElement *makeVoiceFormat()
{
    GstElement *filter = make("capsfilter");
    GstCaps *caps = gst_caps_from_string(kVoiceFormat);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return filter;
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

void WebRtcMediaSessionPrivate::buildPipeline(int opusPayload, int dtmfPayload)
{
    createPipeline();
    // Sending: capture -> mute -> Opus -> RTP, mixed with telephone-events -> hold valve -> webrtcbin.
    buildSendingPath(opusPayload, dtmfPayload);
    // Receiving: webrtcbin -> Opus decoder -> hold valve -> playout; telephone-events -> depayloader.
    buildReceivingPath();
    if (m_options.addLoopbackCandidates)
        addLoopbackCandidate();
    watchPipeline();

    // Paused until the local description is set: webrtcbin reads the formats it may offer from
    // the not yet negotiated sending path.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("The call's audio pipeline could not start"));
}

void WebRtcMediaSessionPrivate::createPipeline()
{
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("call")));
    ++s_livePipelines;
    g_object_weak_ref(
        G_OBJECT(m_pipeline), [](gpointer, GObject *) { --s_livePipelines; }, nullptr);
    // Devices come and go during a call: the pipeline keeps time by the system clock, never by a
    // device's.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);
}

void WebRtcMediaSessionPrivate::buildSendingPath(int opusPayload, int dtmfPayload)
{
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
    m_webrtc = makeWebrtcbin();
    gst_bin_add_many(GST_BIN(m_pipeline), m_mute, encoder, m_payloader, m_dtmfSource, mux, m_sendValve, m_webrtc,
                     nullptr);
    link({m_capture.bin, m_mute, encoder, m_payloader});
    {
        GstRef<GstPad> payloaded(gst_element_get_static_pad(m_payloader, "src"));
        GstRef<GstPad> muxIn(gst_element_request_pad_simple(mux, "sink_%u"));
        if (gst_pad_link(payloaded.get(), muxIn.get()) != GST_PAD_LINK_OK)
            throw MediaError(QStringLiteral("Could not link the RTP mixer"));
    }
    m_dtmfMux = mux;
    link({mux, m_sendValve});
    linkToWebrtcbin(opusPayload, dtmfPayload);
}

// libnice looks for a UPnP router on every call (SSDP multicast to the whole network) to open a port
// for itself; calls reach the far end through host, STUN and the far end's candidates alone.
void WebRtcMediaSessionPrivate::switchOffRouterDiscovery(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    GObject *agent = nullptr;
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_set(agent, "upnp", FALSE, nullptr);
    else
        m_config.log.d(QStringLiteral("WebRtcMediaSession: the ICE agent has no UPnP switch"));
    if (agent)
        g_object_unref(agent);
    if (ice)
        g_object_unref(ice);
}

GstElement *WebRtcMediaSessionPrivate::makeWebrtcbin()
{
    GstElement *webrtc = make("webrtcbin", "webrtc");
    g_signal_connect(webrtc, "deep-element-added", G_CALLBACK(sendWithoutHolding), nullptr);
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    switchOffRouterDiscovery(webrtc);
    if (!m_options.stunServers.isEmpty()) {
        // webrtcbin takes one STUN server.
        const QString first = m_options.stunServers.first();
        g_object_set(webrtc, "stun-server", webrtcbinStunUri(first).toUtf8().constData(), nullptr);
        if (m_options.stunServers.size() > 1)
            m_config.log.d(QStringLiteral("WebRtcMediaSession:buildPipeline uses STUN server %1; not used: %2")
                               .arg(first, m_options.stunServers.mid(1).join(QStringLiteral(", "))));
    }
    return webrtc;
}

// The send valve feeds webrtcbin's audio transceiver, which offers or answers with the call's codecs.
void WebRtcMediaSessionPrivate::linkToWebrtcbin(int opusPayload, int dtmfPayload)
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
        QStringLiteral("application/x-rtp, media=audio, encoding-name=OPUS, clock-rate=48000, payload=%1, "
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

void WebRtcMediaSessionPrivate::buildReceivingPath()
{
    GstElement *depay = make("rtpopusdepay", "rx_depay");
    GstElement *decoder = make("opusdec", "rx_decoder");
    g_object_set(decoder, "plc", TRUE, nullptr);
    m_receiveValve = make("valve", "rx_hold");
    applyHold();
    buildPlayoutSide();
    GstElement *dtmfDepay = make("rtpdtmfdepay", "rx_dtmf");
    GstElement *dtmfSink = make("fakesink");
    g_object_set(dtmfSink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), depay, decoder, m_receiveValve, dtmfDepay, dtmfSink, nullptr);
    link({depay, decoder, m_receiveValve, m_playout.bin});
    link({dtmfDepay, dtmfSink});
    auto *links = new ReceiveLinks{GST_ELEMENT(gst_object_ref(depay)), GST_ELEMENT(gst_object_ref(dtmfDepay))};
    g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(linkReceivedPad), links,
        [](gpointer data, GClosure *) { delete static_cast<ReceiveLinks *>(data); }, GConnectFlags(0));
}

void WebRtcMediaSessionPrivate::addLoopbackCandidate()
{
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

// webrtcbin's state changes and the pipeline's bus reach the session on the Qt thread.
void WebRtcMediaSessionPrivate::watchPipeline()
{
    connectToQt("notify::ice-gathering-state", &WebRtcMediaSessionPrivate::onGatheringState);
    connectToQt("notify::ice-connection-state", &WebRtcMediaSessionPrivate::onIceConnectionState);
    connectToQt("notify::connection-state", &WebRtcMediaSessionPrivate::onIceConnectionState);

    GstRef<GstBus> bus(gst_element_get_bus(m_pipeline));
    forwardBusToQt(bus.get(), m_bridge, [this](GstMessage *message) { onBusMessage(message); });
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

} // namespace merrow::media
