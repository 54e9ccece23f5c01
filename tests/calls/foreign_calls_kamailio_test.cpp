// Calls with user agents that are not ours, through a real Kamailio with real media: a browser's
// WebRTC stack and a plain RFC 3264 phone, each with their own descriptions, re-INVITEs and timing.

#include "media/webrtc_media_session.h"
#include "sip/sip_sdp.h"
#include "support/foreign_sip_peer.h"
#include "support/kamailio_agent.h"
#include "support/pulse_audio.h"
#include "support/tone_meter.h"
#include "support/voip_agent.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

constexpr double kOurTone = 440;
constexpr double kTheirTone = 1000;

class ForeignCallsKamailio : public KamailioTest {
protected:
    ToneMeter meter; // what alice hears; outlives the pipelines
    media::WebRtcMediaEngine engine;
    SipTestAgent alice{&engine};
    std::unique_ptr<ForeignSipPeer> bob;

    void SetUp() override
    {
        KamailioTest::SetUp();
        if (IsSkipped())
            return;
        REQUIRE_PULSE_AUDIO();
        SipUaSettings settings = alice.settingsFor(*kamailio, QStringLiteral("alice"), passwordOf("alice"));
        // Virtual time jumps to a session refresh; no keep-alive ping may fall in between.
        settings.keepAliveInterval = std::chrono::hours(24);
        alice.start(settings);
        ASSERT_TRUE(waitUntilRegistered({&alice}));
        meter.expectedHz = kTheirTone;
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (const QString &line : alice.log)
                std::cerr << "[alice] " << line.left(2500).toStdString() << "\n";
            if (bob)
                for (const auto &m : bob->received)
                    std::cerr << "[bob received] " << m.serialize().substr(0, 2500) << "\n";
        }
        alice.ua.reset();
        bob.reset();
        EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
            << media::WebRtcMediaSession::livePipelines() << " pipelines still alive";
        KamailioTest::TearDown();
    }

    void startBob(ForeignSipPeer::Style style)
    {
        bob = std::make_unique<ForeignSipPeer>(*kamailio, QStringLiteral("bob"), passwordOf("bob"), style, kTheirTone);
        bob->meter.expectedHz = kOurTone;
        ASSERT_TRUE(bob->start());
    }
    static SipCallOptions callOptions()
    {
        SipCallOptions options;
        options.media.useTestSource = true;
        options.media.testToneFrequency = kOurTone;
        options.media.discardPlayout = true;
        options.media.addLoopbackCandidates = true;
        return options;
    }
    bool waitForState(SipCall *call, SipCallStateKind kind)
    {
        return waitUntil([&] { return alice.listener.hasCallState(call, kind); }, kNetworkWait);
    }
    bool lastStateIs(SipCall *call, const std::string &state)
    {
        return waitUntil(
            [&] {
                const auto states = alice.listener.callStates(call);
                return !states.empty() && states.back() == state;
            },
            kNetworkWait);
    }
    // Alice calls bob, who answers; both hear each other.
    SipCall *aliceCallsBob(const std::vector<std::pair<std::string, std::string>> &okHeaders = {})
    {
        SipCall *call = alice.ua->call(QStringLiteral("bob"), callOptions());
        if (!call || !bob->answer(okHeaders) || !waitForState(call, SipCallStateKind::confirmed))
            return nullptr;
        auto *media = dynamic_cast<media::WebRtcMediaSession *>(call->media());
        if (!media || !meter.attach(*media))
            return nullptr;
        return call;
    }
    static SdpSession sdpOf(std::string_view text)
    {
        auto sdp = SdpSession::parse(text);
        return sdp ? *sdp : SdpSession();
    }
};

// Without trickle our description names its default candidate, not the "9" and "0.0.0.0" placeholders.
void expectDefaultCandidate(const SdpSession &sdp)
{
    ASSERT_TRUE(sdp.audio());
    EXPECT_NE(sdp.audio()->port, "9");
    EXPECT_EQ(sdp.audio()->lines.front().type, 'c');
    EXPECT_NE(sdp.audio()->lines.front().value, "IN IP4 0.0.0.0");
}

} // namespace

// The callee of a call we placed holds it from a browser: its re-offer (a=setup:actpass, a new
// version) gets a real answer, and the call keeps its audio.
TEST_F(ForeignCallsKamailio, ABrowserHoldingACallWePlacedGetsAnAnswerAndTheCallKeepsItsAudio)
{
    startBob(ForeignSipPeer::Style::browser);
    SipCall *call = aliceCallsBob();
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(bob->requests("INVITE").size(), 1u);
    const SdpSession offer = sdpOf(bob->requests("INVITE")[0].body());
    expectDefaultCandidate(offer);
    EXPECT_TRUE(meter.receivesTone());
    EXPECT_TRUE(bob->meter.receivesTone());

    // Bob's answer took a DTLS role; alice's has the other one from now on.
    const SdpSession bobsAnswer = sdpOf(bob->lastSentSdp());
    const std::string theirs = bobsAnswer.setup(*bobsAnswer.audio());
    ASSERT_TRUE(theirs == "active" || theirs == "passive") << theirs;
    const std::string ours = theirs == "active" ? "passive" : "active";

    auto held = bob->reinvite(SdpDirection::sendonly);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->status(), 200);
    const SdpSession answer = sdpOf(held->body());
    ASSERT_TRUE(answer.audio()) << held->body();
    EXPECT_EQ(answer.setup(*answer.audio()), ours) << held->body();
    EXPECT_FALSE(answer.audio()->attribute("rtcp-mux-only")) << held->body();
    EXPECT_EQ(answer.direction(*answer.audio()), SdpDirection::recvonly);
    EXPECT_GT(std::stoull(answer.originVersion()), std::stoull(offer.originVersion()));
    EXPECT_EQ(answer.audio()->attribute("mid"), sdpOf(bob->lastSentSdp()).audio()->attribute("mid"));
    ASSERT_TRUE(lastStateIs(call, "hold/remote/0"));
    // Held: bob's tone still plays here (music on hold), nothing goes to bob.
    EXPECT_TRUE(meter.receivesTone());
    EXPECT_TRUE(bob->meter.packetsStop());

    auto resumed = bob->reinvite(SdpDirection::sendrecv);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(resumed->status(), 200);
    const SdpSession second = sdpOf(resumed->body());
    EXPECT_EQ(second.direction(*second.audio()), SdpDirection::sendrecv);
    EXPECT_GT(std::stoull(second.originVersion()), std::stoull(answer.originVersion()));
    ASSERT_TRUE(lastStateIs(call, "unhold/remote/0"));
    EXPECT_TRUE(bob->meter.receivesTone());
    EXPECT_TRUE(meter.receivesTone());
    EXPECT_TRUE(call->isEstablished());
}

// A plain phone: no a=mid, ICE and fingerprint at session level, real "m=" and "c=". Its offer is
// answered (as the phone wrote it: without a mid) and carries audio; its answer to our call does too.
TEST_F(ForeignCallsKamailio, APlainPhoneCallsAndIsCalledWithAudioEachWay)
{
    startBob(ForeignSipPeer::Style::phone);
    bob->startCall(QStringLiteral("alice"));
    SipCall *in = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            in = alice.listener.lastCall();
            return in != nullptr;
        },
        kNetworkWait));
    ASSERT_TRUE(in->answer(callOptions()));
    ASSERT_TRUE(bob->callAnswered());
    ASSERT_TRUE(waitForState(in, SipCallStateKind::confirmed));
    const SdpSession offer = sdpOf(bob->lastSentSdp());
    ASSERT_FALSE(offer.audio()->attribute("mid")); // the phone's own kind of offer
    ASSERT_FALSE(offer.audio()->attribute("ice-ufrag"));
    const auto oks = bob->received;
    const SdpSession answer = sdpOf(std::find_if(oks.begin(), oks.end(), [](const SipMessage &m) {
                                        return m.isResponse() && m.status() == 200 && m.cseq()->method == "INVITE";
                                    })->body());
    ASSERT_TRUE(answer.audio());
    expectDefaultCandidate(answer);
    EXPECT_FALSE(answer.audio()->attribute("mid"));
    EXPECT_FALSE(answer.audio()->attribute("rtcp-mux-only"));
    const std::string setup = answer.setup(*answer.audio());
    EXPECT_TRUE(setup == "active" || setup == "passive") << setup;
    ASSERT_TRUE(meter.attach(*dynamic_cast<media::WebRtcMediaSession *>(in->media())));
    EXPECT_TRUE(meter.receivesTone());
    EXPECT_TRUE(bob->meter.receivesTone());
    bob->bye();
    ASSERT_TRUE(lastStateIs(in, "ended/remote/0"));

    // We call the phone: its 200 has no a=mid either.
    meter.toneBuffers = 0;
    SipCall *out = aliceCallsBob();
    ASSERT_NE(out, nullptr);
    ASSERT_FALSE(sdpOf(bob->lastSentSdp()).audio()->attribute("mid"));
    EXPECT_TRUE(meter.receivesTone());
    EXPECT_TRUE(bob->meter.receivesTone());
    EXPECT_TRUE(out->isEstablished());
}

// A session refresh refused with 500 (a proxy that restarted and lost the dialog) ends the call with
// a BYE, and the call no longer counts.
TEST_F(ForeignCallsKamailio, ARefreshRefusedWith500EndsTheCallWithBye)
{
    startBob(ForeignSipPeer::Style::phone);
    SipCall *call = aliceCallsBob({{"Session-Expires", "90;refresher=uac"}, {"Require", "timer"}});
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(meter.receivesTone());
    bob->reinviteStatus = 500;
    alice.timers.advance(45s);
    ASSERT_TRUE(waitUntil([&] { return bob->requests("INVITE").size() == 2; }, kNetworkWait));
    ASSERT_TRUE(waitUntil([&] { return bob->requests("BYE").size() == 1; }, kNetworkWait));
    EXPECT_EQ(alice.listener.callStates(call).back(), "ended/remote/500");
    EXPECT_TRUE(alice.ua->calls().empty());
}
