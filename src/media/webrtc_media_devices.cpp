// The devices a call captures and plays with: which one it wants, opening and swapping it inside its
// side's bin, and carrying on without one that fails.

#include "media/webrtc_media_session_p.h"

#include "media/audio_device_elements.h"

#include <algorithm>
#include <utility>

namespace merrow::media {

namespace {

// A capture device that fails ends its stream; the call's sending stream must not end with it.
GstPadProbeReturn dropEndOfStream(GstPad *, GstPadProbeInfo *info, gpointer)
{
    return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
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

} // namespace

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

} // namespace merrow::media
