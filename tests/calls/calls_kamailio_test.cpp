#include "data_providers/system_data_providers/audio_devices_data_provider.h"
#include "data_providers/system_data_providers/call_media_engine.h"
#include "media/audio_device_monitor.h"
#include "media/webrtc_media_session.h"
#include "repositories/audio_device_repository.h"
#include "support/kamailio_agent.h"
#include "support/pulse_audio.h"
#include "support/tone_meter.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// One of our user agents as the application wires it: the call media engine over the
// application's audio devices, a test tone of its own frequency as the microphone.
struct CallAgent {
    QString user;
    double toneHz;
    ToneMeter meter; // what this agent hears; outlives the pipelines (destroyed last)
    std::unique_ptr<CallMediaEngine> engine;
    SipTestAgent sip;

    CallAgent(QString name, double hz) : user(std::move(name)), toneHz(hz) {}

    SipCallOptions callOptions() const
    {
        SipCallOptions options;
        options.media.useTestSource = true;
        options.media.testToneFrequency = toneHz;
        options.media.addLoopbackCandidates = true; // ICE on 127.0.0.1
        return options;
    }
    static media::WebRtcMediaSession *mediaOf(SipCall *call)
    {
        return call ? dynamic_cast<media::WebRtcMediaSession *>(call->media()) : nullptr;
    }
};

class CallsKamailio : public KamailioTest {
protected:
    std::unique_ptr<AudioDeviceRepository> devices;
    CallAgent alice{QStringLiteral("alice"), 440};
    CallAgent bob{QStringLiteral("bob"), 1000};

    void SetUp() override
    {
        KamailioTest::SetUp();
        if (IsSkipped())
            return;
        REQUIRE_PULSE_AUDIO();
        // Calls play to the output chosen in the application's audio devices.
        devices = std::make_unique<AudioDeviceRepository>();
        const auto outputs = startTask(devices->getOutputDevices()).get();
        ASSERT_TRUE(outputs && !outputs->isEmpty());
        startTask(devices->setOutputDevice(outputs->first())).get();
        ASSERT_EQ(devices->dataProvider().monitor()->selectedOutputId(), outputs->first().id);
    }
    void TearDown() override
    {
        for (CallAgent *agent : {&alice, &bob}) {
            if (HasFailure())
                for (const QString &line : agent->sip.log)
                    std::cerr << "[" << agent->user.toStdString() << "] " << line.left(1500).toStdString() << "\n";
            agent->sip.ua.reset();
        }
        EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
            << media::WebRtcMediaSession::livePipelines() << " pipelines still alive";
        KamailioTest::TearDown();
    }

    // Registers both agents; `adjust` may change an agent's settings first.
    void startAgents(const std::function<void(CallAgent &, SipUaSettings &)> &adjust = {})
    {
        for (CallAgent *agent : {&alice, &bob}) {
            for (const auto &u : KamailioHarness::defaultUsers()) {
                if (u.name != agent->user)
                    continue;
                SipUaSettings settings = agent->sip.settingsFor(*kamailio, u.name, u.password);
                if (adjust)
                    adjust(*agent, settings);
                agent->engine = std::make_unique<CallMediaEngine>(devices->dataProvider(), settings);
                agent->sip.setMediaEngine(agent->engine.get());
                agent->sip.start(settings);
            }
        }
        ASSERT_TRUE(waitUntilRegistered({&alice.sip, &bob.sip}));
    }

    static bool waitForState(CallAgent &agent, SipCall *call, SipCallStateKind kind)
    {
        return waitUntil([&] { return agent.sip.listener.hasCallState(call, kind); }, kNetworkWait);
    }
    static bool lastStateIs(CallAgent &agent, SipCall *call, const std::string &state)
    {
        return waitUntil(
            [&] {
                const auto states = agent.sip.listener.callStates(call);
                return !states.empty() && states.back() == state;
            },
            kNetworkWait);
    }

    // Alice calls bob and bob answers, each with a tone of its own; both sides confirmed, each
    // agent's meter listening for the other's tone.
    std::pair<SipCall *, SipCall *> connect()
    {
        const std::size_t seenBefore = bob.sip.listener.callEvents.size();
        SipCall *out = alice.sip.ua->call(QStringLiteral("bob"), alice.callOptions());
        SipCall *in = nullptr;
        waitUntil(
            [&] {
                const auto &events = bob.sip.listener.callEvents;
                for (std::size_t i = seenBefore; i < events.size() && !in; ++i)
                    if (events[i].state.state == SipCallStateKind::initiation
                        && events[i].direction == SipCallDirection::incoming)
                        in = events[i].call;
                return in != nullptr;
            },
            kNetworkWait);
        if (!out || !in || !in->answer(bob.callOptions()))
            return {nullptr, nullptr};
        if (!waitForState(alice, out, SipCallStateKind::confirmed)
            || !waitForState(bob, in, SipCallStateKind::confirmed))
            return {nullptr, nullptr};
        alice.meter.expectedHz = bob.toneHz;
        bob.meter.expectedHz = alice.toneHz;
        auto *outMedia = CallAgent::mediaOf(out);
        auto *inMedia = CallAgent::mediaOf(in);
        if (!outMedia || !inMedia || !alice.meter.attach(*outMedia) || !bob.meter.attach(*inMedia))
            return {nullptr, nullptr};
        return {out, in};
    }
};

} // namespace

TEST_F(CallsKamailio, ToneFlowsBothWaysAndDtmfArrivesAsTheSentDigits)
{
    // Alice's ICE servers and gathering limit come from her user agent's settings; the STUN
    // server can't be reached, so her offer goes out when the limit is over.
    startAgents([](CallAgent &agent, SipUaSettings &settings) {
        if (agent.user == QLatin1String("alice")) {
            settings.iceServers = {QStringLiteral("stun:192.0.2.1:3478"), QStringLiteral("stun:192.0.2.2:19302")};
            settings.iceGatheringTimeoutMs = 300;
        }
    });
    auto [out, in] = connect();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(bob.meter.receivesTone())
        << bob.meter.buffers << " buffers, " << bob.meter.toneBuffers << " with alice's tone";
    EXPECT_TRUE(alice.meter.receivesTone())
        << alice.meter.buffers << " buffers, " << alice.meter.toneBuffers << " with bob's tone";

    EXPECT_EQ(stunServerOf(*CallAgent::mediaOf(out)), QStringLiteral("stun://192.0.2.1:3478"));

    // Bob got alice's complete description through the proxy: her loopback candidates, Opus and
    // telephone-events, and no promise of trickled candidates.
    const auto invites = bob.sip.receivedRequests(QStringLiteral("INVITE"));
    ASSERT_EQ(invites.size(), 1u);
    const QString offer = QString::fromStdString(std::string(invites[0].body()));
    EXPECT_TRUE(offer.contains(QStringLiteral(" 127.0.0.1 "))) << offer.toStdString();
    EXPECT_TRUE(offer.contains(QStringLiteral("OPUS/48000"), Qt::CaseInsensitive));
    EXPECT_TRUE(offer.contains(QStringLiteral("TELEPHONE-EVENT/48000"), Qt::CaseInsensitive));
    EXPECT_FALSE(offer.contains(QStringLiteral("trickle")));

    // Telephone-events were negotiated through the proxy both ways.
    EXPECT_TRUE(CallAgent::mediaOf(out)->isDtmfNegotiated());
    EXPECT_TRUE(CallAgent::mediaOf(in)->isDtmfNegotiated());
    QString atBob;
    QObject::connect(in->media(), &media::MediaSession::dtmfReceived, in, [&](QChar tone) { atBob += tone; });
    ASSERT_TRUE(out->sendDtmf(QStringLiteral("1#*")));
    EXPECT_TRUE(waitUntil([&] { return atBob.size() >= 3; }, 5000ms)) << atBob.toStdString();
    EXPECT_EQ(atBob, QStringLiteral("1#*"));
    QString atAlice;
    QObject::connect(out->media(), &media::MediaSession::dtmfReceived, out, [&](QChar tone) { atAlice += tone; });
    ASSERT_TRUE(in->sendDtmf(QStringLiteral("9")));
    EXPECT_TRUE(waitUntil([&] { return !atAlice.isEmpty(); }, 5000ms));
    EXPECT_EQ(atAlice, QStringLiteral("9"));
}

TEST_F(CallsKamailio, HoldStopsTheFlowAndUnholdResumesItFromEitherSide)
{
    startAgents();
    // Plain variables, not a structured binding: lambdas below capture them (clang 14 can't capture bindings).
    SipCall *out = nullptr;
    SipCall *in = nullptr;
    std::tie(out, in) = connect();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(bob.meter.receivesTone());
    ASSERT_TRUE(alice.meter.receivesTone());

    ASSERT_TRUE(out->hold());
    ASSERT_TRUE(lastStateIs(bob, in, "hold/remote/0"));
    EXPECT_TRUE(bob.meter.packetsStop());   // alice sends nothing
    EXPECT_TRUE(alice.meter.toneStops());   // and plays nothing out
    EXPECT_TRUE(alice.meter.packetsStop()); // bob, held, sends nothing either
    ASSERT_TRUE(out->unhold());
    ASSERT_TRUE(lastStateIs(bob, in, "unhold/remote/0"));
    EXPECT_TRUE(bob.meter.receivesTone());
    EXPECT_TRUE(alice.meter.receivesTone());

    // The callee's re-INVITEs carry its own description the other way through the proxy.
    ASSERT_TRUE(waitUntil([&] { return out->isEstablished() && in->isEstablished(); }, kNetworkWait));
    ASSERT_TRUE(in->hold());
    ASSERT_TRUE(lastStateIs(alice, out, "hold/remote/0"));
    EXPECT_TRUE(alice.meter.packetsStop());
    EXPECT_TRUE(bob.meter.toneStops());
    EXPECT_TRUE(bob.meter.packetsStop()); // alice, held, sends nothing either
    ASSERT_TRUE(in->unhold());
    ASSERT_TRUE(lastStateIs(alice, out, "unhold/remote/0"));
    EXPECT_TRUE(alice.meter.receivesTone());
    EXPECT_TRUE(bob.meter.receivesTone());
    EXPECT_TRUE(out->isEstablished());
    EXPECT_TRUE(in->isEstablished());
}

TEST_F(CallsKamailio, MuteSilencesTheCaptureAndUnmuteRestoresIt)
{
    startAgents();
    auto [out, in] = connect();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(bob.meter.receivesTone());

    out->mute();
    EXPECT_EQ(alice.sip.listener.callStates(out).back(), "muted/local/0");
    EXPECT_TRUE(bob.meter.toneStops());
    EXPECT_TRUE(alice.meter.receivesTone()); // bob is still heard
    out->unmute();
    EXPECT_EQ(alice.sip.listener.callStates(out).back(), "unmuted/local/0");
    EXPECT_TRUE(bob.meter.receivesTone());
}

TEST_F(CallsKamailio, HangUpTearsDownBothPipelines)
{
    startAgents();
    auto [out, in] = connect();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(bob.meter.receivesTone());
    EXPECT_EQ(media::WebRtcMediaSession::livePipelines(), 2);

    in->hangup();
    ASSERT_TRUE(lastStateIs(alice, out, "ended/remote/0"));
    EXPECT_EQ(bob.sip.listener.callStates(in).back(), "ended/local/0");
    EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
        << media::WebRtcMediaSession::livePipelines() << " pipelines still alive";

    // The user agents place the next call with fresh pipelines.
    alice.meter.toneBuffers = 0;
    bob.meter.toneBuffers = 0;
    auto [out2, in2] = connect();
    ASSERT_NE(out2, nullptr);
    EXPECT_TRUE(alice.meter.receivesTone());
    out2->hangup();
    ASSERT_TRUE(lastStateIs(bob, in2, "ended/remote/0"));
    EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms));
}
