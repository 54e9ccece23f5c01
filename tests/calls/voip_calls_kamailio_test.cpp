// The call controller end to end: our real user agents with real media, wired the way the main
// route wires them, calling each other through a real Kamailio.

#include "app/app_repositories.h"
#include "app/app_routes.h"
#include "app/app_services.h"
#include "bloc/voip/voip_bloc.h"
#include "core/app_urls.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "data_providers/system_data_providers/call_media_engine.h"
#include "media/webrtc_media_session.h"
#include "models/settings/settings.h"
#include "models/user.h"
#include "repositories/audio_device_repository.h"
#include "repositories/general_player.h"
#include "repositories/sipua_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "sip/sip_call.h"
#include "support/kamailio_agent.h"
#include "support/log_capture.h"
#include "support/pulse_audio.h"
#include "support/test_services.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "support/voip_agent.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// What ended calls may leave behind: per agent its calls, ringing calls and cached caller data, and
// across the process the SIP calls, transactions, media sessions, pipelines and PulseAudio pools.
struct Leftovers {
    std::vector<int> calls;
    std::vector<int> ringing;
    std::vector<int> cachedNumbers;
    int sipCalls = 0;
    int transactions = 0;
    int sessions = 0;
    int pipelines = 0;
    int pulsePools = 0;
    bool operator==(const Leftovers &) const = default;
};

void PrintTo(const Leftovers &l, std::ostream *out)
{
    auto list = [](const std::vector<int> &values) {
        std::string text;
        for (int value : values)
            text += (text.empty() ? "" : "/") + std::to_string(value);
        return text;
    };
    *out << "calls " << list(l.calls) << ", ringing " << list(l.ringing) << ", cached numbers " << list(l.cachedNumbers)
         << ", SIP calls " << l.sipCalls << ", transactions " << l.transactions << ", media sessions " << l.sessions
         << ", pipelines " << l.pipelines << ", PulseAudio pools " << l.pulsePools;
}

class VoipCallsKamailio : public KamailioTest {
protected:
    void SetUp() override
    {
        KamailioTest::SetUp();
        if (IsSkipped())
            return;
        REQUIRE_PULSE_AUDIO();
        trustTestCa();
    }
    void TearDown() override
    {
        agents.clear();
        EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
            << media::WebRtcMediaSession::livePipelines() << " pipelines still alive";
        KamailioTest::TearDown();
    }

    // An agent on the system clock, or on the test's virtual one once useVirtualTime() was called.
    VoipAgent &agent(const QString &user)
    {
        agents.push_back(
            std::make_unique<VoipAgent>(user, *kamailio, timers ? timers->source() : TimeSource::system()));
        return *agents.back();
    }
    void useVirtualTime() { timers = std::make_unique<VirtualTimers>(clock); }
    // Starts the agents and waits until Kamailio routes calls to each of them. A connection Kamailio
    // drops during its first TLS handshake is retried after the transport's delay: on virtual time
    // the test lets it pass.
    bool startAll()
    {
        for (auto &a : agents)
            a->start();
        return waitUntil(
            [&] {
                bool all = true;
                for (auto &a : agents) {
                    if (a->services.get<SIPUARepository>().isConnected())
                        continue;
                    all = false;
                    if (timers && a->state().kamailioTransportStatus == KamailioTransportStatus::disconnected)
                        timers->advance(3s);
                }
                return all;
            },
            kNetworkWait);
    }
    // `from` calls `to`, and `to` answers the way the call bar does.
    bool callAndAnswer(VoipAgent &from, VoipAgent &to)
    {
        const int before = to.state().calls().size();
        from.bloc->add(CallTheNumberVoipEvent{to.user, QString{}});
        if (!waitUntil(
                [&] { return to.callWith(ExtendedCallStatuses::incoming) && to.state().calls().size() > before; },
                kNetworkWait))
            return false;
        const QString id = to.callWith(ExtendedCallStatuses::incoming)->id;
        to.bloc->add(ChangeActiveControlVoipEvent(id));
        to.bloc->add(AcceptCallControlVoIPEvent(id));
        return waitUntil(
            [&] {
                const ExtendedCall *answered = to.state().calls().find(id);
                return answered && answered->extendedStatus == ExtendedCallStatuses::progress && from.state().activeCall
                    && from.state().activeCall->extendedStatus == ExtendedCallStatuses::progress;
            },
            kNetworkWait);
    }

    // `from` calls `to`, `to` answers, `from` hangs up; true once both have let the call go.
    bool callAndHangUp(VoipAgent &from, VoipAgent &to)
    {
        if (!callAndAnswer(from, to))
            return false;
        from.bloc->add(EndAllCallsVoIPEvent{});
        return from.waitForNoCalls() && to.waitForNoCalls()
            && waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, kNetworkWait);
    }
    Leftovers leftovers() const
    {
        Leftovers l;
        for (const auto &a : agents) {
            l.calls.push_back(a->state().calls().size());
            l.ringing.push_back(a->state().callingCalls().size());
            l.cachedNumbers.push_back(a->services.get<TelephonyDataStoreRepository>().size());
        }
        l.sipCalls = sip::SipCall::liveCount();
        l.transactions = sip::SipTransactionLayer::liveTransactions();
        l.sessions = media::WebRtcMediaSession::liveSessions();
        l.pipelines = media::WebRtcMediaSession::livePipelines();
        l.pulsePools = PulseAudioServer::mappedPools();
        return l;
    }
    // Moves virtual time past the linger of ended calls and finished transactions (64*T1), a second
    // at a time: each keep-alive ping gets its pong before time moves on (one jump would pass the
    // pong's deadline and drop the connection). Needs the agents' SIP logs in `logs`.
    bool passTheLinger(const LogCapture &logs)
    {
        for (Millis passed{0}; passed <= sip::SipTimerValues{}.timeout(); passed += 1s) {
            timers->advance(1s);
            const bool answered = waitUntil(
                [&] {
                    return logs.matching(QStringLiteral("SipTransport:ping")).size()
                        == logs.matching(QStringLiteral("SipTransport:pong after")).size();
                },
                kNetworkWait);
            if (!answered)
                return false;
        }
        return true;
    }

    VirtualClock clock;
    std::unique_ptr<VirtualTimers> timers;
    std::vector<std::unique_ptr<VoipAgent>> agents;
};

} // namespace

TEST_F(VoipCallsKamailio, ACallRingsIsAnsweredHeldAndEnded)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    ASSERT_TRUE(startAll());

    alice.bloc->add(CallTheNumberVoipEvent{QStringLiteral("bob"), QStringLiteral("client-42")});
    ASSERT_TRUE(bob.waitForCall(ExtendedCallStatuses::incoming));
    EXPECT_EQ(bob.sounding(), "ringtone.mp3");
    EXPECT_FALSE(bob.state().activeCall) << "a ringing call is not active until accepted";
    ASSERT_TRUE(waitUntil([&] { return alice.sounding() == "ringing.mp3"; }, kNetworkWait));
    ASSERT_TRUE(alice.state().activeCall);
    EXPECT_EQ(alice.state().activeCall->extendedStatus, ExtendedCallStatuses::outgoing);
    EXPECT_EQ(alice.state().activeCall->caller.clientId, "client-42");
    EXPECT_EQ(bob.callWith(ExtendedCallStatuses::incoming)->number, "alice");

    const QString bobsId = bob.callWith(ExtendedCallStatuses::incoming)->id;
    bob.bloc->add(ChangeActiveControlVoipEvent(bobsId));
    bob.bloc->add(AcceptCallControlVoIPEvent(bobsId));
    ASSERT_TRUE(alice.waitForActiveConfirmed());
    ASSERT_TRUE(bob.waitForCall(ExtendedCallStatuses::progress));
    EXPECT_EQ(alice.sounding(), "");
    EXPECT_EQ(bob.sounding(), "");
    EXPECT_EQ(media::WebRtcMediaSession::livePipelines(), 2);

    const QString alicesId = alice.state().activeCall->id;
    alice.bloc->add(HoldCallControlVoipEvent(alicesId));
    ASSERT_TRUE(bob.waitForStackState(bobsId, sip::SipCallStateKind::hold));
    EXPECT_TRUE(bob.state().calls().find(bobsId)->isHold());
    alice.bloc->add(UnholdCallControlVoipEvent(alicesId));
    ASSERT_TRUE(bob.waitForStackState(bobsId, sip::SipCallStateKind::unhold));

    bob.bloc->add(EndCallControlVoIPEvent(bobsId));
    ASSERT_TRUE(alice.waitForNoCalls());
    ASSERT_TRUE(bob.waitForNoCalls());
    EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms));
}

TEST_F(VoipCallsKamailio, ADoNotDisturbManagerIsBusy)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    bob.setStatus(AppStatus::dnd);
    ASSERT_TRUE(startAll());

    alice.bloc->add(CallTheNumberVoipEvent{QStringLiteral("bob"), QString{}});
    ASSERT_TRUE(waitUntil([&] { return alice.sounding() == "busy.wav"; }, kNetworkWait));
    EXPECT_TRUE(alice.state().calls().isEmpty());
    EXPECT_TRUE(bob.waitForNoCalls());
    EXPECT_EQ(bob.sounding(), "") << "no ringtone for a refused call";
}

TEST_F(VoipCallsKamailio, TheSixthCallIsDeclinedAndEndAllEndsTheRest)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    ASSERT_TRUE(startAll());

    for (int i = 0; i < 6; ++i)
        bob.bloc->add(CallTheNumberVoipEvent{QStringLiteral("alice"), QString{}});
    // Five ring at alice's; the sixth was refused busy, so bob keeps five calls.
    ASSERT_TRUE(waitUntil(
        [&] {
            int ringing = 0;
            for (const auto &call : alice.state().calls())
                ringing += call->isIncoming() ? 1 : 0;
            return ringing == 5 && bob.state().calls().size() == 5;
        },
        4 * kNetworkWait)) // six WebRTC offers at once are slow on a sanitizer build
        << alice.state().calls().size() << " calls at alice's, " << bob.state().calls().size() << " at bob's";
    EXPECT_EQ(alice.state().calls().size(), 5);

    alice.bloc->add(EndAllCallsVoIPEvent{});
    EXPECT_TRUE(waitUntil([&] { return alice.state().calls().isEmpty(); }, 1000ms)) << "all leave the state at once";
    EXPECT_TRUE(bob.waitForNoCalls());
}

TEST_F(VoipCallsKamailio, DtmfKeysReachTheFarEnd)
{
    VoipAgent &alice = agent("alice");
    ASSERT_TRUE(startAll());
    // The far end is a bare user agent of ours, so the test hears what arrives.
    AudioDeviceRepository devices;
    SipTestAgent dave;
    sip::SipUaSettings settings = dave.settingsFor(*kamailio, QStringLiteral("dave"), passwordOf("dave"));
    auto engine = std::make_unique<CallMediaEngine>(devices.dataProvider(), settings);
    dave.setMediaEngine(engine.get());
    dave.start(settings);
    ASSERT_TRUE(waitUntilRegistered({&dave}));

    alice.bloc->add(CallTheNumberVoipEvent{QStringLiteral("dave"), QString{}});
    sip::SipCall *in = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &event : dave.listener.callEvents)
                if (event.state.state == sip::SipCallStateKind::initiation)
                    in = event.call;
            return in != nullptr;
        },
        kNetworkWait));
    alice.bloc->add(SendDTMFVoipEvent{QStringLiteral("1")});
    sip::SipCallOptions options;
    options.media.useTestSource = true;
    options.media.addLoopbackCandidates = true;
    ASSERT_TRUE(in->answer(options));
    ASSERT_TRUE(alice.waitForActiveConfirmed());
    ASSERT_TRUE(waitUntil([&] { return in->media() != nullptr; }, kNetworkWait));
    QString heard;
    QObject::connect(in->media(), &media::MediaSession::dtmfReceived, in, [&](QChar tone) { heard += tone; });
    alice.bloc->add(SendDTMFVoipEvent{QStringLiteral("5")});
    alice.bloc->add(SendDTMFVoipEvent{QStringLiteral("#")});
    EXPECT_TRUE(waitUntil([&] { return heard.size() >= 2; }, 5000ms)) << heard.toStdString();
    EXPECT_EQ(heard, "5#") << "the key pressed while it was still ringing sent nothing";

    alice.bloc->add(EndAllCallsVoIPEvent{});
    ASSERT_TRUE(waitUntil([&] { return in->isEnded(); }, kNetworkWait));
    dave.ua.reset();
    engine.reset();
}

TEST_F(VoipCallsKamailio, RefusedTransfersLeaveTheCallsAsTheyWere)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    VoipAgent &carol = agent("carol");
    ASSERT_TRUE(startAll());
    ASSERT_TRUE(callAndAnswer(alice, bob));
    const QString toBob = alice.state().activeCall->id;

    // Our user agents take no transfers: bob declines the blind one, and the call stays.
    alice.bloc->add(BlindTransferVoipEvent{QStringLiteral("carol")});
    ASSERT_TRUE(bob.waitForStackState(bob.state().activeCall->id, sip::SipCallStateKind::refer));
    EXPECT_EQ(alice.state().calls().size(), 1);

    // Alice calls carol (bob is held), then joins bob with carol: the held call to bob sends the
    // REFER; bob refuses it, so both calls stay and the failure is published once.
    ASSERT_TRUE(callAndAnswer(alice, carol));
    ASSERT_TRUE(alice.waitForStackState(toBob, sip::SipCallStateKind::hold));
    std::optional<int> failure;
    QObject::connect(alice.bloc.get(), &BlocBase::stateChanged, alice.bloc.get(), [&] {
        if (alice.state().transferFailureStatus)
            failure = alice.state().transferFailureStatus;
    });
    alice.bloc->add(AttendedTransferTheNumberVoipEvent{toBob});
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }, kNetworkWait));
    EXPECT_EQ(*failure, 603);
    EXPECT_EQ(alice.state().calls().size(), 2);
    EXPECT_EQ(bob.state().calls().size(), 1);
    EXPECT_EQ(carol.state().calls().size(), 1);

    alice.bloc->add(EndAllCallsVoIPEvent{});
    EXPECT_TRUE(bob.waitForNoCalls());
    EXPECT_TRUE(carol.waitForNoCalls());
}

TEST_F(VoipCallsKamailio, ClosingTheControllerUnregistersAndEndsItsCalls)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    ASSERT_TRUE(startAll());
    ASSERT_TRUE(callAndAnswer(alice, bob));

    SIPUARepository &sip = alice.services.get<SIPUARepository>();
    alice.bloc.reset(); // signing out closes the call controller
    EXPECT_TRUE(bob.waitForNoCalls()) << "the call ended with a BYE";
    EXPECT_TRUE(waitUntil([&] { return sip.retiringCount() == 0; }, kNetworkWait))
        << "the old user agent finished stopping";

    // Nobody answers for alice any more: bob's call fails without ringing anywhere.
    bool placed = false;
    QObject::connect(bob.bloc.get(), &BlocBase::stateChanged, bob.bloc.get(),
                     [&] { placed = placed || !bob.state().calls().isEmpty(); });
    bob.bloc->add(CallTheNumberVoipEvent{QStringLiteral("alice"), QString{}});
    EXPECT_TRUE(waitUntil([&] { return placed && bob.state().calls().isEmpty(); }, kNetworkWait));
}

TEST_F(VoipCallsKamailio, AKamailioRestartShowsTheTransportDownThenRegistersAgain)
{
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    ASSERT_TRUE(startAll());
    ASSERT_TRUE(callAndAnswer(alice, bob));

    kamailio->stop();
    ASSERT_TRUE(waitUntil(
        [&] { return alice.state().kamailioTransportStatus == KamailioTransportStatus::disconnected; }, kNetworkWait));
    EXPECT_EQ(alice.state().calls().size(), 1) << "the call's media needs no server";

    kamailio->start();
    EXPECT_TRUE(waitUntil(
        [&] {
            return alice.state().kamailioTransportStatus == KamailioTransportStatus::connected
                && alice.services.get<SIPUARepository>().isRegistered()
                && bob.services.get<SIPUARepository>().isRegistered();
        },
        kNetworkWait));

    // Both hang up; nothing is left behind (no call in either state, no pipeline).
    alice.bloc->add(EndAllCallsVoIPEvent{});
    bob.bloc->add(EndAllCallsVoIPEvent{});
    EXPECT_TRUE(alice.waitForNoCalls());
    EXPECT_TRUE(bob.waitForNoCalls());
}

TEST_F(VoipCallsKamailio, EndedCallsLeaveNothingBehind)
{
    // Virtual time lets the ended calls' linger pass at once.
    useVirtualTime();
    LogCapture logs;
    VoipAgent &alice = agent("alice");
    VoipAgent &bob = agent("bob");
    alice.config.debug.sipLogs = bob.config.debug.sipLogs = true;
    ASSERT_TRUE(startAll());
    // The first call loads plug-ins and fills the caches: each agent keeps the other's caller data.
    ASSERT_TRUE(callAndHangUp(alice, bob));
    ASSERT_TRUE(passTheLinger(logs));
    const Leftovers before = leftovers();
    EXPECT_EQ(before.calls, std::vector<int>({0, 0}));
    EXPECT_EQ(before.ringing, std::vector<int>({0, 0}));
    EXPECT_EQ(before.cachedNumbers, std::vector<int>({1, 1}));
    EXPECT_EQ(before.sipCalls, 0);
    EXPECT_EQ(before.transactions, 0);
    EXPECT_EQ(before.sessions, 0);
    EXPECT_EQ(before.pipelines, 0);

    // More calls, both ways, leave nothing more: no call, transaction, media or sound server
    // connection of theirs is kept.
    ASSERT_TRUE(callAndHangUp(bob, alice));
    ASSERT_TRUE(callAndHangUp(alice, bob));
    ASSERT_TRUE(callAndHangUp(bob, alice));
    ASSERT_TRUE(passTheLinger(logs));
    EXPECT_TRUE(waitUntil([&] { return leftovers() == before; }, kNetworkWait))
        << ::testing::PrintToString(leftovers()) << "\nwhere before the calls: " << ::testing::PrintToString(before);
}
