#include "media/webrtc_media_session.h"
#include "pulse_audio.h"

#include <gst/audio/audio.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <cmath>

using namespace merrow;
using namespace merrow::media;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Counts decoded buffers that carry a tone near the expected frequency (by zero crossings).
struct ToneMeter {
    double expectedHz = 0;
    std::atomic<int> buffers{0};
    std::atomic<int> toneBuffers{0};
    std::atomic<int> packets{0};

    static GstPadProbeReturn probe(GstPad *pad, GstPadProbeInfo *info, gpointer data)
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
        const int channels = GST_AUDIO_INFO_CHANNELS(&audio);
        const gsize frames = map.size / GST_AUDIO_INFO_BPF(&audio);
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
        if (frames < 480)
            return GST_PAD_PROBE_OK;
        const double rms = std::sqrt(energy / frames);
        const double hz = crossings / 2.0 / (double(frames) / GST_AUDIO_INFO_RATE(&audio));
        if (rms > 500 && std::abs(hz - meter->expectedHz) < meter->expectedHz * 0.15)
            ++meter->toneBuffers;
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn countPacket(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        ++static_cast<ToneMeter *>(data)->packets;
        return GST_PAD_PROBE_OK;
    }

    // Tones are measured where they go to the speaker; packets where they enter the decoder.
    void attach(WebRtcMediaSession &session)
    {
        GstElement *playout = gst_bin_get_by_name(GST_BIN(session.pipeline()), "rx_hold");
        GstElement *decoder = gst_bin_get_by_name(GST_BIN(session.pipeline()), "rx_decoder");
        ASSERT_NE(playout, nullptr);
        ASSERT_NE(decoder, nullptr);
        GstPad *pad = gst_element_get_static_pad(playout, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &ToneMeter::probe, this, nullptr);
        gst_object_unref(pad);
        pad = gst_element_get_static_pad(decoder, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &ToneMeter::countPacket, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(playout);
        gst_object_unref(decoder);
    }
    // True when at least `count` more tone buffers arrive within the limit.
    bool receivesTone(int count = 25, std::chrono::milliseconds limit = 8000ms)
    {
        const int start = toneBuffers.load();
        return waitUntil([&] { return toneBuffers.load() >= start + count; }, limit);
    }
    // True when the counter comes to rest (what was in flight has drained) within the limit and
    // then stays still for `quiet`.
    static bool comesToRest(const std::atomic<int> &counter, std::chrono::milliseconds quiet = 600ms,
                            std::chrono::milliseconds limit = 4000ms)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < limit.count()) {
            const int start = counter.load();
            QTest::qWait(static_cast<int>(quiet.count()));
            if (counter.load() == start)
                return true;
        }
        return false;
    }
    bool toneStops() { return comesToRest(toneBuffers); }
    bool packetsStop() { return comesToRest(packets); }
};

std::unique_ptr<WebRtcMediaSession> makeSession(double toneHz)
{
    MediaOptions options;
    options.useTestSource = true;
    options.testToneFrequency = toneHz;
    options.addLoopbackCandidates = true;
    return std::make_unique<WebRtcMediaSession>(options, WebRtcMediaConfig{});
}

class WebRtcCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PULSE_AUDIO();
        caller = makeSession(440);
        callee = makeSession(1000);
        const QString offer = runTask(caller->createOffer());
        const QString answer = runTask(callee->createAnswer(offer));
        runTask(caller->setRemoteAnswer(answer));
        atCaller.expectedHz = 1000;
        atCallee.expectedHz = 440;
        atCaller.attach(*caller);
        atCallee.attach(*callee);
    }
    void TearDown() override
    {
        caller.reset();
        callee.reset();
        EXPECT_TRUE(waitUntil([] { return WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
            << WebRtcMediaSession::livePipelines() << " pipelines still alive";
    }

    std::unique_ptr<WebRtcMediaSession> caller;
    std::unique_ptr<WebRtcMediaSession> callee;
    ToneMeter atCaller;
    ToneMeter atCallee;
};

TEST_F(WebRtcCall, OfferIsCompleteForANonTricklePeer)
{
    // Re-negotiating is refused; the texts exchanged in SetUp are what a SIP peer gets.
    EXPECT_THROW(runTask(caller->createOffer()), MediaError);
}

TEST_F(WebRtcCall, ToneArrivesEachWay)
{
    EXPECT_TRUE(atCallee.receivesTone()) << atCallee.buffers << " buffers, " << atCallee.toneBuffers << " with the tone";
    EXPECT_TRUE(atCaller.receivesTone()) << atCaller.buffers << " buffers, " << atCaller.toneBuffers << " with the tone";
    EXPECT_TRUE(caller->isDtmfNegotiated());
    EXPECT_TRUE(callee->isDtmfNegotiated());
}

TEST_F(WebRtcCall, DtmfArrivesAsTheSentDigits)
{
    ASSERT_TRUE(atCallee.receivesTone());
    QString received;
    QObject::connect(callee.get(), &MediaSession::dtmfReceived, [&](QChar tone) { received += tone; });
    EXPECT_FALSE(caller->sendDtmf(QStringLiteral("1x")));
    ASSERT_TRUE(caller->sendDtmf(QStringLiteral("1#*")));
    EXPECT_TRUE(waitUntil([&] { return received.size() >= 3; }, 5000ms)) << received.toStdString();
    EXPECT_EQ(received, QStringLiteral("1#*"));
}

TEST_F(WebRtcCall, HoldStopsTheFlowAndUnholdResumesIt)
{
    ASSERT_TRUE(atCallee.receivesTone());
    ASSERT_TRUE(atCaller.receivesTone());
    caller->setHold(true);
    EXPECT_TRUE(atCallee.packetsStop()); // nothing is sent
    EXPECT_TRUE(atCaller.toneStops());   // and nothing is played out
    caller->setHold(false);
    EXPECT_TRUE(atCallee.receivesTone());
    EXPECT_TRUE(atCaller.receivesTone());
}

TEST_F(WebRtcCall, MuteSilencesTheCaptureOnce)
{
    ASSERT_TRUE(atCallee.receivesTone());
    QList<bool> reported;
    QObject::connect(caller.get(), &MediaSession::mutedChanged, [&](bool muted) { reported.append(muted); });
    caller->setMuted(true);
    caller->setMuted(true);
    EXPECT_TRUE(caller->isMuted());
    EXPECT_TRUE(atCallee.toneStops());
    EXPECT_TRUE(atCaller.receivesTone()); // the other way still flows
    caller->setMuted(false);
    EXPECT_TRUE(atCallee.receivesTone());
    EXPECT_EQ(reported, (QList<bool>{true, false}));
}

TEST_F(WebRtcCall, CloseTearsDownAndEndsQuietly)
{
    bool failed = false;
    QObject::connect(callee.get(), &MediaSession::failed, [&] { failed = true; });
    caller->close();
    EXPECT_EQ(caller->pipeline(), nullptr);
    EXPECT_FALSE(caller->sendDtmf(QStringLiteral("1")));
    callee->close();
    QTest::qWait(100);
    EXPECT_FALSE(failed);
}

// A remote description we can't use fails with a clear reason, before any pipeline is built.
TEST(WebRtcRemoteDescription, UnusableOffersFailClearly)
{
    REQUIRE_PULSE_AUDIO();
    auto offerer = makeSession(440);
    const QString good = runTask(offerer->createOffer());
    if (qEnvironmentVariableIsSet("MERROW_DUMP_SDP"))
        qWarning().noquote() << good;
    ASSERT_TRUE(good.contains(QStringLiteral("a=candidate"))) << good.toStdString();
    ASSERT_TRUE(good.contains(QRegularExpression(QStringLiteral("telephone-event/48000"), QRegularExpression::CaseInsensitiveOption)));
    ASSERT_TRUE(good.contains(QRegularExpression(QStringLiteral("telephone-event/8000"), QRegularExpression::CaseInsensitiveOption)));

    auto without = [&](const QString &pattern) {
        QString text = good;
        return text.remove(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption));
    };
    QString noOpus = good;
    noOpus.replace(QRegularExpression(QStringLiteral("OPUS/48000/2"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("PCMU/8000"));
    const struct {
        const char *name;
        QString sdp;
        const char *reason;
    } cases[] = {
        {"garbage", QStringLiteral("not an sdp"), "no audio stream"},
        {"no usable codec", noOpus, "no usable audio codec"},
        {"only telephone-event", without(QStringLiteral("^a=rtpmap:111 .*\\r?\\n")), "no usable audio codec"},
        {"no fingerprint", without(QStringLiteral("^a=fingerprint:.*\\r?\\n")), "no DTLS fingerprint"},
        {"no ICE credentials", without(QStringLiteral("^a=ice-pwd:.*\\r?\\n")), "no ICE credentials"},
        {"ice-lite", QString(good).replace(QStringLiteral("m=audio"), QStringLiteral("a=ice-lite\r\nm=audio")), "ICE lite"},
        {"refused DTLS role", QString(good).replace(QStringLiteral("a=setup:actpass"), QStringLiteral("a=setup:holdconn")), "DTLS role"},
        {"no audio", without(QStringLiteral("^m=audio.*\\r?\\n")).section(QStringLiteral("m="), 0, 0), "no audio stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto answerer = makeSession(1000);
        try {
            runTask(answerer->createAnswer(c.sdp), 3000ms);
            ADD_FAILURE() << "accepted";
        } catch (const MediaError &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(answerer->pipeline(), nullptr);
    }

    // An answer has to choose its DTLS role.
    auto answerer = makeSession(1000);
    QString answer = runTask(answerer->createAnswer(good));
    answer.replace(QRegularExpression(QStringLiteral("a=setup:\\w+")), QStringLiteral("a=setup:actpass"));
    EXPECT_THROW(runTask(offerer->setRemoteAnswer(answer), 3000ms), MediaError);
}

// An unreachable STUN server can't hold the offer beyond the gathering limit; only the first server
// of the list is used.
TEST(WebRtcIceServers, FirstStunServerIsUsedAndGatheringIsBounded)
{
    REQUIRE_PULSE_AUDIO();
    MediaOptions options;
    options.useTestSource = true;
    options.addLoopbackCandidates = true;
    options.stunServers = {QStringLiteral("stun:192.0.2.1:3478"), QStringLiteral("stun:192.0.2.2:19302")};
    WebRtcMediaSession session(options, WebRtcMediaConfig{});
    QElapsedTimer elapsed;
    elapsed.start();
    const QString offer = runTask(session.createOffer(), 5000ms);
    EXPECT_LT(elapsed.elapsed(), 2500);
    EXPECT_TRUE(offer.contains(QStringLiteral("a=candidate")));
    GstElement *webrtc = gst_bin_get_by_name(GST_BIN(session.pipeline()), "webrtc");
    ASSERT_NE(webrtc, nullptr);
    gchar *stun = nullptr;
    g_object_get(webrtc, "stun-server", &stun, nullptr);
    EXPECT_STREQ(stun, "stun://192.0.2.1:3478");
    g_free(stun);
    gst_object_unref(webrtc);
}

TEST(WebRtcRemoteDescription, ClosingWhileNegotiatingEndsTheWait)
{
    REQUIRE_PULSE_AUDIO();
    auto session = makeSession(440);
    bool done = false;
    bool threw = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await session->createOffer();
        } catch (const MediaError &) {
            threw = true;
        }
        done = true;
    };
    auto task = run();
    session.reset();
    EXPECT_TRUE(waitUntil([&] { return done; }, 3000ms));
    EXPECT_TRUE(threw);
    EXPECT_TRUE(waitUntil([] { return WebRtcMediaSession::livePipelines() == 0; }, 5000ms));
}

} // namespace
