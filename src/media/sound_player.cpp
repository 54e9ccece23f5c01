#include "media/sound_player.h"

#include "media/gst_support.h"

#include <QFileInfo>
#include <QUrl>

namespace merrow::media {

class SoundPlayerPrivate {
public:
    SoundPlayerPrivate(SoundPlayer *owner, MediaLog log) : q(owner), m_log(std::move(log)) {}

    void play(const QString &filePath, double volume);
    void onBusMessage(GstMessage *message);
    void release();

    SoundPlayer *q;
    MediaLog m_log;
    GstElement *m_playbin = nullptr;
    std::shared_ptr<ThreadBridge> m_bridge;
    QString m_file;
    double m_volume = 1.0;
    bool m_playing = false;
    int m_generation = 0;
};

SoundPlayer::SoundPlayer(MediaLog log, QObject *parent)
    : QObject(parent), d(std::make_unique<SoundPlayerPrivate>(this, std::move(log)))
{}

SoundPlayer::~SoundPlayer()
{
    d->release();
}

bool SoundPlayer::isPlaying() const
{
    return d->m_playing;
}
QString SoundPlayer::currentFile() const
{
    return d->m_file;
}
double SoundPlayer::currentVolume() const
{
    return d->m_volume;
}

void SoundPlayer::play(const QString &filePath, double volume)
{
    d->play(filePath, volume);
}

void SoundPlayer::stop()
{
    ++d->m_generation;
    d->release();
}

void SoundPlayerPrivate::release()
{
    if (!m_playbin)
        return;
    m_bridge->detach();
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    GstRef<GstBus> bus(gst_element_get_bus(m_playbin));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_object_unref(m_playbin);
    m_playbin = nullptr;
    m_playing = false;
}

void SoundPlayerPrivate::play(const QString &filePath, double volume)
{
    ensureGstInitialized();
    release();
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable())
        throw MediaError(QStringLiteral("The sound file can't be read: ") + filePath);
    // One playbin per sound: its device is released as soon as the sound ends or stops.
    m_playbin = gst_element_factory_make("playbin", nullptr);
    if (!m_playbin)
        throw MediaError(QStringLiteral("The GStreamer element \"playbin\" is not installed"));
    gst_object_ref_sink(m_playbin);
    // No video: the sounds are audio files.
    m_volume = std::clamp(volume, 0.0, 1.0);
    g_object_set(m_playbin, "uri", QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded().constData(), "volume",
                 m_volume, nullptr);
    gst_util_set_object_arg(G_OBJECT(m_playbin), "flags", "audio+soft-volume");
    m_bridge = std::make_shared<ThreadBridge>(q);
    GstRef<GstBus> bus(gst_element_get_bus(m_playbin));
    const int generation = ++m_generation;
    forwardBusToQt(bus.get(), m_bridge, [this, generation](GstMessage *message) {
        if (generation == m_generation)
            onBusMessage(message);
    });
    m_file = info.absoluteFilePath();
    if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        release();
        throw MediaError(QStringLiteral("The sound could not be played: ") + filePath);
    }
}

void SoundPlayerPrivate::onBusMessage(GstMessage *message)
{
    if (!m_playbin)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_playbin))
            return;
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(message, &oldState, &newState, &pending);
        if (newState == GST_STATE_PLAYING && !m_playing) {
            m_playing = true;
            Q_EMIT q->started();
        }
        break;
    }
    case GST_MESSAGE_EOS:
        ++m_generation;
        release();
        Q_EMIT q->finished();
        break;
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        g_free(debug);
        const QString text = takeErrorText(error);
        ++m_generation;
        release();
        m_log.e(QStringLiteral("SoundPlayer:play"), text);
        Q_EMIT q->failed(text);
        break;
    }
    default:
        break;
    }
}

} // namespace merrow::media
