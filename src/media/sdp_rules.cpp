#include "media/sdp_rules.h"

#include "media/gst_support.h"

namespace merrow::media {

namespace {

QString attribute(const GstSDPMessage *sdp, const GstSDPMedia *media, const char *key)
{
    if (const gchar *value = gst_sdp_media_get_attribute_val(media, key))
        return QString::fromUtf8(value);
    if (const gchar *value = gst_sdp_message_get_attribute_val(sdp, key))
        return QString::fromUtf8(value);
    return {};
}

bool hasAttribute(const GstSDPMessage *sdp, const GstSDPMedia *media, const char *key)
{
    return gst_sdp_media_get_attribute_val(media, key) || gst_sdp_message_get_attribute_val(sdp, key);
}

} // namespace

GstSDPMessage *parseSdp(const QString &text)
{
    GstSDPMessage *sdp = nullptr;
    const QByteArray bytes = text.toUtf8();
    if (gst_sdp_message_new_from_text(bytes.constData(), &sdp) != GST_SDP_OK || !sdp) {
        if (sdp)
            gst_sdp_message_free(sdp);
        throw MediaError(QStringLiteral("The remote description could not be read"));
    }
    return sdp;
}

RemoteAudio checkRemoteSdp(const GstSDPMessage *sdp, bool isAnswer)
{
    const GstSDPMedia *audio = nullptr;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(sdp, i);
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") == 0 && gst_sdp_media_get_port(media) != 0) {
            audio = media;
            break;
        }
    }
    if (!audio)
        throw MediaError(QStringLiteral("The remote description has no audio stream"));

    RemoteAudio result;
    bool haveOpus = false;
    for (guint i = 0; i < gst_sdp_media_attributes_len(audio); ++i) {
        const GstSDPAttribute *attr = gst_sdp_media_get_attribute(audio, i);
        if (qstrcmp(attr->key, "rtpmap") != 0 || !attr->value)
            continue;
        const QString value = QString::fromUtf8(attr->value);
        const qsizetype space = value.indexOf(QLatin1Char(' '));
        if (space <= 0)
            continue;
        bool numeric = false;
        const int payload = value.left(space).toInt(&numeric);
        if (!numeric)
            continue;
        const QString encoding = value.mid(space + 1).trimmed();
        if (!haveOpus && encoding.startsWith(QStringLiteral("opus/48000"), Qt::CaseInsensitive)) {
            haveOpus = true;
            result.opusPayload = payload;
        } else if (!result.dtmfPayload48k
                   && encoding.compare(QStringLiteral("telephone-event/48000"), Qt::CaseInsensitive) == 0) {
            result.dtmfPayload48k = payload;
        }
    }
    if (!haveOpus)
        throw MediaError(QStringLiteral("The remote description has no usable audio codec (Opus is required)"));

    if (!hasAttribute(sdp, audio, "fingerprint"))
        throw MediaError(QStringLiteral("The remote description has no DTLS fingerprint"));
    if (attribute(sdp, audio, "ice-ufrag").isEmpty() || attribute(sdp, audio, "ice-pwd").isEmpty())
        throw MediaError(QStringLiteral("The remote description has no ICE credentials"));
    if (hasAttribute(sdp, audio, "ice-lite"))
        throw MediaError(QStringLiteral("The remote peer uses ICE lite, which is not supported"));

    const QString setup = attribute(sdp, audio, "setup").trimmed().toLower();
    // An answer must pick a side; nobody may refuse the connection outright.
    const bool takeable = setup.isEmpty() || setup == QLatin1String("active") || setup == QLatin1String("passive")
        || (!isAnswer && setup == QLatin1String("actpass"));
    if (!takeable)
        throw MediaError(QStringLiteral("The remote description asks for a DTLS role we cannot take: ") + setup);
    return result;
}

namespace {

GstSDPMedia *audioMedia(GstSDPMessage *sdp)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(sdp, i));
        if (qstrcmp(gst_sdp_media_get_media(media), "audio") == 0)
            return media;
    }
    return nullptr;
}

bool hasFormat(const GstSDPMedia *media, const QByteArray &pt)
{
    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
        if (pt == gst_sdp_media_get_format(media, f))
            return true;
    }
    return false;
}

void addFormat(GstSDPMedia *media, int payload, const char *rtpmap, const char *fmtp)
{
    const QByteArray pt = QByteArray::number(payload);
    if (hasFormat(media, pt))
        return;
    gst_sdp_media_add_format(media, pt.constData());
    gst_sdp_media_add_attribute(media, "rtpmap", (pt + ' ' + rtpmap).constData());
    if (fmtp)
        gst_sdp_media_add_attribute(media, "fmtp", (pt + ' ' + fmtp).constData());
}

} // namespace

void completeOffer(GstSDPMessage *offer)
{
    GstSDPMedia *media = audioMedia(offer);
    if (!media)
        return;
    const QByteArray opus = QByteArray::number(kOpusPayload);
    if (!hasFormat(media, opus)) {
        gst_sdp_media_insert_format(media, 0, opus.constData());
        gst_sdp_media_add_attribute(media, "rtpmap", (opus + " OPUS/48000/2").constData());
        gst_sdp_media_add_attribute(media, "fmtp", (opus + " minptime=10;useinbandfec=1").constData());
    }
    addFormat(media, kDtmfPayload48k, "TELEPHONE-EVENT/48000", "0-15");
    addFormat(media, kDtmfPayload8k, "TELEPHONE-EVENT/8000", "0-15");
}

namespace {

// "trickle" taken out of an ice-options value; empty when nothing else is left.
QByteArray withoutTrickle(const char *value)
{
    QList<QByteArray> options = QByteArray(value ? value : "").simplified().split(' ');
    options.removeAll(QByteArrayLiteral("trickle"));
    options.removeAll(QByteArray());
    return options.join(' ');
}

} // namespace

namespace {

// Takes "trickle" out of the ice-options attributes of a message or of one of its media.
template <typename T>
void dropTrickleFrom(T *owner, guint (*count)(const T *), const GstSDPAttribute *(*get)(const T *, guint),
                     GstSDPResult (*remove)(T *, guint), GstSDPResult (*replace)(T *, guint, GstSDPAttribute *))
{
    for (guint i = count(owner); i-- > 0;) {
        const GstSDPAttribute *attr = get(owner, i);
        if (qstrcmp(attr->key, "ice-options") != 0)
            continue;
        const QByteArray rest = withoutTrickle(attr->value);
        if (rest.isEmpty()) {
            remove(owner, i);
        } else {
            GstSDPAttribute replaced;
            gst_sdp_attribute_set(&replaced, "ice-options", rest.constData());
            replace(owner, i, &replaced);
        }
    }
}

} // namespace

void dropTrickleOption(GstSDPMessage *sdp)
{
    dropTrickleFrom(sdp, &gst_sdp_message_attributes_len, &gst_sdp_message_get_attribute,
                    &gst_sdp_message_remove_attribute, &gst_sdp_message_replace_attribute);
    for (guint m = 0; m < gst_sdp_message_medias_len(sdp); ++m)
        dropTrickleFrom(const_cast<GstSDPMedia *>(gst_sdp_message_get_media(sdp, m)), &gst_sdp_media_attributes_len,
                        &gst_sdp_media_get_attribute, &gst_sdp_media_remove_attribute,
                        &gst_sdp_media_replace_attribute);
}

void addDtmfToAnswer(GstSDPMessage *answer, int payload)
{
    if (GstSDPMedia *media = audioMedia(answer))
        addFormat(media, payload, "TELEPHONE-EVENT/48000", "0-15");
}

} // namespace merrow::media
