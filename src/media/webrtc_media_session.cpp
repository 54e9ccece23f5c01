// The public session and engine, the private session's construction, hold, mute and DTMF, the
// pipeline's bus, failure and close. Building the pipeline, its devices and the negotiation have
// files of their own (webrtc_media_session_p.h).

#include "media/webrtc_media_session.h"

#include "core/process_memory.h"
#include "media/webrtc_media_session_p.h"
#include "media/webrtc_media_session_probe.h"

#include <QCoreApplication>

namespace merrow::media {

namespace {

// Maps a key to its telephone-event number, 0 to 15, or -1 for a key that has none, which sendDtmf
// uses to refuse the whole string. Letters count in either case: 'c' becomes 'C' and gives 12 + 2
// = 14.
int dtmfEventOf(QChar tone)
{
    // A character outside Latin-1 becomes 0 here, matches none of the ranges below and ends as -1.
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

// The reverse of dtmfEventOf. The number can come from the far end, so the range check keeps it
// inside the 16 keys; anything else gives a null QChar, which onBusMessage tests for.
QChar toneOf(int event)
{
    static const char tones[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? QChar::fromLatin1(tones[event]) : QChar();
}

} // namespace

WebRtcMediaSession::WebRtcMediaSession(MediaOptions options, WebRtcMediaConfig config, QObject *parent)
    : MediaSession(parent), d(std::make_unique<WebRtcMediaSessionPrivate>(this, std::move(options), std::move(config)))
{}

// Closing a second time does nothing, so the owner may have called close() already.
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
int WebRtcMediaSession::liveSessions()
{
    return LiveCount<WebRtcMediaSession>::value();
}

// Hands out the session's own pointer without adding a reference: it is null before the pipeline
// is built and again after close().
GstElement *pipelineOf(const WebRtcMediaSession &session)
{
    return WebRtcMediaSessionPrivate::of(session).m_pipeline;
}

// Builds no pipeline yet: it records the options and wires up the device signals. Hold and mute
// set before the pipeline exists are kept in their flags and applied when it is built.
WebRtcMediaSessionPrivate::WebRtcMediaSessionPrivate(WebRtcMediaSession *owner, MediaOptions options,
                                                     WebRtcMediaConfig config)
    : q(owner), m_options(std::move(options)), m_config(std::move(config)),
      m_bridge(std::make_shared<ThreadBridge>(owner))
{
    ensureGstInitialized();
    // Written to this session's copy of the configuration, so the fallback timers are never shared
    // with other sessions of the engine.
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

// For steps that cannot go on without an open session. The setters for hold and mute return
// quietly instead.
void WebRtcMediaSessionPrivate::checkOpen() const
{
    if (m_phase == Phase::closed)
        throw MediaError(kClosed);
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

// Kept apart from our own hold so that releasing one does not lift the other: with both on,
// setHold(false) opens the receiving valve while the sending valve stays shut.
void WebRtcMediaSessionPrivate::setRemoteHold(bool held)
{
    if (m_phase == Phase::closed || m_remoteHold == held)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setRemoteHold ")
                   + (held ? QStringLiteral("on") : QStringLiteral("off")));
    m_remoteHold = held;
    applyHold();
}

// Works out both valves afresh from the two flags, so the order of the hold changes does not
// matter. A valve is null before the pipeline is built and after close; buildReceivingPath calls
// this once both exist.
void WebRtcMediaSessionPrivate::applyHold()
{
    // Held by either side nothing is sent; held by us nothing is played out either.
    if (m_sendValve)
        g_object_set(m_sendValve, "drop", m_onHold || m_remoteHold ? TRUE : FALSE, nullptr);
    if (m_receiveValve)
        g_object_set(m_receiveValve, "drop", m_onHold ? TRUE : FALSE, nullptr);
}

// Muting silences the samples ahead of the encoder, so the stream keeps running, whereas hold
// drops the packets at the valve.
void WebRtcMediaSessionPrivate::setMuted(bool muted)
{
    if (m_phase == Phase::closed || m_muted == muted)
        return;
    m_config.log.d(QStringLiteral("WebRtcMediaSession:setMuted ")
                   + (muted ? QStringLiteral("on") : QStringLiteral("off")));
    m_muted = muted;
    if (m_mute)
        g_object_set(m_mute, "mute", muted ? TRUE : FALSE, nullptr);
    // Emitted last, so a slot that asks isMuted() gets the new value.
    Q_EMIT q->mutedChanged(muted);
}

// All or nothing: every key is checked before the first is queued, so "12x" sends no tone. True
// means the tones are queued, not that they have been sent.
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
    // The timer is active during a tone and during the gap after it. Starting another tone then
    // would overlap the running one; the chain picks up the new keys by itself.
    if (!m_dtmfTimer.isActive())
        nextDtmfTone();
    return true;
}

// Plays the front key and re-arms itself until the queue is empty. "12" takes 100 + 70 + 100 + 70
// = 340 ms, and the call after the last gap finds nothing and ends the chain.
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
        // The gap uses the same timer member as the tone, so sendDtmf sees the chain as busy
        // throughout and close() can cancel it at either stage.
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
    // The event takes over the structure and the pad takes over the event, so neither is freed
    // here. Only a refused start is logged.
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
        // The device side gets the first say, by the element that sent the error; the call fails
        // only if it does not claim it.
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
        // Stays TRUE if the message has no such field, so only an explicit stop is ignored.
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

// Serves both the ICE and the connection notification. It runs later on the Qt thread, so it reads
// the current states rather than those at the time of the signal. ICE is tested first to give the
// more specific reason when both have failed.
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

// Reports only the first failure and leaves the pipeline up; taking it down is left to close().
// The flag is set before the signal, so a failure raised from within a slot is not reported again.
void WebRtcMediaSessionPrivate::fail(const QString &reason)
{
    if (m_failed || m_phase == Phase::closed)
        return;
    m_failed = true;
    m_config.log.e(QStringLiteral("WebRtcMediaSession:failed"), reason);
    Q_EMIT q->failed(reason);
}

// The phase changes first, so callbacks that still arrive return at their own check. Then come the
// timers and waiting steps, then the pipeline, and last the pointers into it.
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
    // The application object is the context, not the session, so the failure is delivered even if
    // the session is destroyed first. Each call holds its own copy, which lets the lists be
    // cleared at once.
    for (auto pending : m_pendingGathering)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending]() mutable { pending.fail(kClosed); }, Qt::QueuedConnection);
    m_pendingReplies.clear();
    m_pendingGathering.clear();
    if (m_pipeline) {
        // Elements must reach NULL before their last reference goes; this also stops the streaming
        // threads.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstRef<GstBus> bus(gst_element_get_bus(m_pipeline));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        gst_object_unref(m_pipeline);
        releaseFreedMemory();
    }
    // The pipeline owned these elements and the members merely pointed at them, so they would
    // dangle now. The null checks in applyHold and startOrStopTone rely on this.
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

// Each session gets its own copy of the configuration, though the device monitor and any timers it
// points to are shared and must outlive the sessions.
std::unique_ptr<MediaSession> WebRtcMediaEngine::createSession(const MediaOptions &options)
{
    return std::make_unique<WebRtcMediaSession>(options, m_config);
}

} // namespace merrow::media
