#include "media/webrtc_media_session.h"
#include "support/pulse_audio.h"
#include "support/tone_meter.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace merrow;
using namespace merrow::media;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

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
        const QString offer = startTask(caller->createOffer()).get();
        const QString answer = startTask(callee->createAnswer(offer)).get();
        startTask(caller->setRemoteAnswer(answer)).get();
        atCaller.expectedHz = 1000;
        atCallee.expectedHz = 440;
        ASSERT_TRUE(atCaller.attach(*caller));
        ASSERT_TRUE(atCallee.attach(*callee));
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
    EXPECT_THROW(startTask(caller->createOffer()).get(), MediaError);
}

// No SSDP multicast to the network on any call: the ICE agents of both ends look for no router.
TEST_F(WebRtcCall, IceAgentsLookForNoUpnpRouter)
{
    EXPECT_EQ(iceAgentUsesUpnp(*caller), std::optional<bool>(false));
    EXPECT_EQ(iceAgentUsesUpnp(*callee), std::optional<bool>(false));
}

TEST_F(WebRtcCall, ToneArrivesEachWay)
{
    EXPECT_TRUE(atCallee.receivesTone()) << atCallee.buffers << " buffers, " << atCallee.toneBuffers
                                         << " with the tone";
    EXPECT_TRUE(atCaller.receivesTone()) << atCaller.buffers << " buffers, " << atCaller.toneBuffers
                                         << " with the tone";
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

TEST_F(WebRtcCall, RemoteHoldStopsOnlyTheSending)
{
    ASSERT_TRUE(atCaller.receivesTone());
    callee->setRemoteHold(true);
    EXPECT_TRUE(atCaller.packetsStop());
    EXPECT_TRUE(atCallee.receivesTone()); // what the holding side sends is still played out
    callee->setRemoteHold(false);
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
    EXPECT_FALSE(caller->hasPipeline());
    EXPECT_FALSE(caller->sendDtmf(QStringLiteral("1")));
    callee->close();
    // What the pipelines had posted before they went is delivered now: none of it is a failure.
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed);
}

// A remote description we can't use fails with a clear reason, before any pipeline is built.
TEST(WebRtcRemoteDescription, UnusableOffersFailClearly)
{
    REQUIRE_PULSE_AUDIO();
    auto offerer = makeSession(440);
    const QString good = startTask(offerer->createOffer()).get();
    if (qEnvironmentVariableIsSet("MERROW_DUMP_SDP"))
        qWarning().noquote() << good;
    ASSERT_TRUE(good.contains(QStringLiteral("a=candidate"))) << good.toStdString();
    // Everything at once for a SIP peer: no trickle ICE promised.
    EXPECT_FALSE(good.contains(QStringLiteral("trickle"))) << good.toStdString();
    ASSERT_TRUE(good.contains(
        QRegularExpression(QStringLiteral("telephone-event/48000"), QRegularExpression::CaseInsensitiveOption)));
    ASSERT_TRUE(good.contains(
        QRegularExpression(QStringLiteral("telephone-event/8000"), QRegularExpression::CaseInsensitiveOption)));

    auto without = [&](const QString &pattern) {
        QString text = good;
        return text.remove(QRegularExpression(
            pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption));
    };
    QString noOpus = good;
    noOpus.replace(QRegularExpression(QStringLiteral("OPUS/48000/2"), QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral("PCMU/8000"));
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
        {"ice-lite", QString(good).replace(QStringLiteral("m=audio"), QStringLiteral("a=ice-lite\r\nm=audio")),
         "ICE lite"},
        {"refused DTLS role",
         QString(good).replace(QStringLiteral("a=setup:actpass"), QStringLiteral("a=setup:holdconn")), "DTLS role"},
        {"no audio", without(QStringLiteral("^m=audio.*\\r?\\n")).section(QStringLiteral("m="), 0, 0),
         "no audio stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto answerer = makeSession(1000);
        try {
            startTask(answerer->createAnswer(c.sdp)).get(3000ms);
            ADD_FAILURE() << "accepted";
        } catch (const MediaError &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_FALSE(answerer->hasPipeline());
    }

    // An answer has to choose its DTLS role.
    auto answerer = makeSession(1000);
    QString answer = startTask(answerer->createAnswer(good)).get();
    answer.replace(QRegularExpression(QStringLiteral("a=setup:\\w+")), QStringLiteral("a=setup:actpass"));
    EXPECT_THROW(startTask(offerer->setRemoteAnswer(answer)).get(3000ms), MediaError);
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
    VirtualClock clock;
    VirtualTimers timers{clock};
    WebRtcMediaConfig config;
    config.timers = &timers;
    WebRtcMediaSession session(options, config);
    const Millis start = clock.steadyNow();
    auto offer = startTask(session.createOffer());
    // The unreachable STUN servers keep gathering open for many seconds of their own ...
    EXPECT_FALSE(waitUntil([&] { return offer.isDone(); }, 1000ms));
    // ... and the limit on the session's timers closes it.
    ASSERT_TRUE(waitUntil(
        [&] {
            timers.advance(100ms);
            return offer.isDone();
        },
        5000ms));
    EXPECT_GE(clock.steadyNow() - start, config.iceGatheringLimit);
    EXPECT_TRUE(offer.result().contains(QStringLiteral("a=candidate")));
    EXPECT_EQ(stunServerOf(session), QStringLiteral("stun://192.0.2.1:3478"));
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

// A session that discards its playout (a headless peer on someone's desktop) opens no playback
// stream, yet hears the far end as well as one that plays to the speaker.
TEST(WebRtcDiscardedPlayout, OpensNoPlaybackStreamYetHearsTheFarEnd)
{
    REQUIRE_PULSE_AUDIO();
    const auto playbackStreams = [] {
        const auto listed = PulseAudioServer::instance().pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return listed ? int(listed->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : -1;
    };
    ASSERT_TRUE(waitUntil([&] { return playbackStreams() == 0; }, 5000ms)) << playbackStreams();
    ToneMeter atPeer{.expectedHz = 1000}; // outlive the pipelines
    ToneMeter atSpeaker{.expectedHz = 440};
    MediaOptions headless;
    headless.useTestSource = true;
    headless.addLoopbackCandidates = true;
    headless.discardPlayout = true;
    auto peer = std::make_unique<WebRtcMediaSession>(headless, WebRtcMediaConfig{});
    auto speaker = makeSession(1000);
    startTask(speaker->setRemoteAnswer(startTask(peer->createAnswer(startTask(speaker->createOffer()).get())).get()))
        .get();
    ASSERT_TRUE(atPeer.attach(*peer));
    ASSERT_TRUE(atSpeaker.attach(*speaker));
    EXPECT_TRUE(atPeer.receivesTone());
    EXPECT_TRUE(atSpeaker.receivesTone());
    // The speaker's stream alone: one that plays is seen, the discarding one adds none.
    EXPECT_TRUE(waitUntil([&] { return playbackStreams() == 1; }, 5000ms)) << playbackStreams();

    peer.reset();
    speaker.reset();
    EXPECT_TRUE(waitUntil([] { return WebRtcMediaSession::livePipelines() == 0; }, 5000ms));
}
