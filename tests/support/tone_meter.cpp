/*
 * Measures the audio a call receives by hooking probes into the session's GStreamer pipeline.
 * attach sets two buffer probes, which run on the pipeline's streaming threads and raise the
 * meter's atomic counters, while the test polls those counters through receivesTone, toneStops and
 * packetsStop. Two separate functions read settings from the pipeline's webrtc element.
 */
#include "tone_meter.h"

#include "media/webrtc_media_session_probe.h"
#include "wait.h"

#include <QElapsedTimer>

#include <gst/audio/audio.h>

#include <cmath>

namespace merrow::test {

namespace {

// Decides for one decoded buffer whether it carries the expected tone, from its loudness and its
// zero crossings. It returns OK on every path, so the audio flows on unchanged. A buffer with
// unknown caps, another sample format or a failed mapping is not counted at all.
GstPadProbeReturn measureTone(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *meter = static_cast<ToneMeter *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstAudioInfo audio;
    const bool known = caps && gst_audio_info_from_caps(&audio, caps);
    if (caps)
        gst_caps_unref(caps);
    const auto format = known ? GST_AUDIO_INFO_FORMAT(&audio) : GST_AUDIO_FORMAT_UNKNOWN;
    if (format != GST_AUDIO_FORMAT_S16LE && format != GST_AUDIO_FORMAT_F32LE)
        return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const auto channels = static_cast<gsize>(GST_AUDIO_INFO_CHANNELS(&audio));
    const gsize frames = map.size / static_cast<gsize>(GST_AUDIO_INFO_BPF(&audio));
    // Reads the first channel of frame `i`. Floats are scaled to the 16-bit range so that one
    // loudness threshold serves both formats.
    auto sample = [&](gsize i) {
        if (format == GST_AUDIO_FORMAT_S16LE)
            return double(reinterpret_cast<const gint16 *>(map.data)[i * channels]);
        return 32767.0 * reinterpret_cast<const float *>(map.data)[i * channels];
    };
    double energy = 0;
    int crossings = 0;
    for (gsize i = 0; i < frames; ++i) {
        const double s = sample(i);
        energy += s * s;
        if (i > 0 && ((sample(i - 1) < 0) != (s < 0)))
            ++crossings;
    }
    gst_buffer_unmap(buffer, &map);
    ++meter->buffers;
    // A short buffer holds too few crossings for a usable frequency, so it counts in `buffers` but
    // never as a tone. At 48 kHz, 480 frames are 10 ms.
    if (frames < 480)
        return GST_PAD_PROBE_OK;
    const double rms = std::sqrt(energy / double(frames));
    // A sine crosses zero twice per period. With 9 crossings in 480 frames at 48 kHz this gives
    // 4.5 periods in 0.01 s, or 450 Hz, which lies within 15% of an expected 440 Hz (374 to 506).
    const double hz = crossings / 2.0 / (double(frames) / GST_AUDIO_INFO_RATE(&audio));
    if (rms > 500 && std::abs(hz - meter->expectedHz) < meter->expectedHz * 0.15)
        ++meter->toneBuffers;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countPacket(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++static_cast<ToneMeter *>(data)->packets;
    return GST_PAD_PROBE_OK;
}

bool probePad(GstElement *pipeline, const char *element, const char *pad, GstPadProbeCallback callback,
              ToneMeter *meter)
{
    GstElement *found = gst_bin_get_by_name(GST_BIN(pipeline), element);
    if (!found)
        return false;
    GstPad *probed = gst_element_get_static_pad(found, pad);
    gst_object_unref(found);
    if (!probed)
        return false;
    // The pad keeps the probe after both references taken here are released. No destroy callback
    // is given, so nothing tells the meter when the pad goes away.
    gst_pad_add_probe(probed, GST_PAD_PROBE_TYPE_BUFFER, callback, meter, nullptr);
    gst_object_unref(probed);
    return true;
}

} // namespace

bool ToneMeter::attach(media::WebRtcMediaSession &session)
{
    // Tones are measured where they go to the speaker; packets where they enter the decoder.
    GstElement *pipeline = media::pipelineOf(session);
    return pipeline && probePad(pipeline, "rx_hold", "src", &measureTone, this)
        && probePad(pipeline, "rx_decoder", "sink", &countPacket, this);
}

bool ToneMeter::receivesTone(int count, std::chrono::milliseconds limit)
{
    // Counts from the present value, so tone buffers that came before the call do not help to
    // reach `count`.
    const int start = toneBuffers.load();
    return waitUntil([&] { return toneBuffers.load() >= start + count; }, limit);
}

bool ToneMeter::comesToRest(const std::atomic<int> &counter, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds limit)
{
    // Silence is shown on the wall clock only: buffers come at the pace of the (null) sound card, so
    // "at rest" means no buffer for a whole `quiet` period of real time. A buffer ends the period at
    // once and the next one starts.
    QElapsedTimer elapsed;
    elapsed.start();
    // The limit is checked only between quiet periods. With the defaults, a period begun just
    // before 4000 ms still runs its full 600 ms, so the answer can come at about 4600 ms.
    while (elapsed.elapsed() < limit.count()) {
        const int start = counter.load();
        if (!waitUntil([&] { return counter.load() != start; }, quiet))
            return true;
    }
    return false;
}

QString stunServerOf(media::WebRtcMediaSession &session)
{
    GstElement *pipeline = media::pipelineOf(session);
    GstElement *webrtc = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "webrtc") : nullptr;
    if (!webrtc)
        return {};
    gchar *stun = nullptr;
    g_object_get(webrtc, "stun-server", &stun, nullptr);
    // An unset property leaves `stun` null, which becomes an empty string here. The string is a
    // copy owned by the caller, hence g_free.
    const QString result = QString::fromUtf8(stun);
    g_free(stun);
    gst_object_unref(webrtc);
    return result;
}

std::optional<bool> iceAgentUsesUpnp(media::WebRtcMediaSession &session)
{
    GstElement *pipeline = media::pipelineOf(session);
    GstElement *webrtc = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "webrtc") : nullptr;
    if (!webrtc)
        return std::nullopt;
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    GObject *agent = nullptr;
    if (ice)
        g_object_get(ice, "agent", &agent, nullptr);
    std::optional<bool> result;
    if (agent) {
        // Starts as TRUE so that a property that could not be read is not taken for UPnP being
        // off.
        gboolean upnp = TRUE;
        g_object_get(agent, "upnp", &upnp, nullptr);
        result = upnp != FALSE;
        g_object_unref(agent);
    }
    if (ice)
        g_object_unref(ice);
    gst_object_unref(webrtc);
    return result;
}

bool ToneMeter::toneStops()
{
    return comesToRest(toneBuffers);
}
bool ToneMeter::packetsStop()
{
    return comesToRest(packets);
}

} // namespace merrow::test
