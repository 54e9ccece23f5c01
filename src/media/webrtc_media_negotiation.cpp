// Offer and answer: webrtcbin's descriptions, the remote description's checks, and the wait for the
// ICE candidates our SIP peers want all at once.

#include "media/webrtc_media_session_p.h"

#include "media/sdp_rules.h"

namespace merrow::media {

namespace {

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

} // namespace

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

} // namespace merrow::media
