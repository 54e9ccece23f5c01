// The demo peer as scripts/run starts it (merrow-demo-peer, a child of merrow-fake-service) and one
// of our user agents registered as the manager's SIP login, calling each other through the demo's
// Kamailio with real media on 127.0.0.1.

#include "core/app_urls.h"
#include "data_providers/system_data_providers/call_media_engine.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "media/webrtc_media_session.h"
#include "repositories/audio_device_repository.h"
#include "repositories/notification_wss_repository.h"
#include "support/demo_service_process.h"
#include "support/fake_caller_info.h"
#include "support/fake_demo_service.h"
#include "support/fake_sign_in.h"
#include "support/kamailio_agent.h"
#include "support/program_process.h"
#include "support/pulse_audio.h"
#include "support/tone_meter.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <iostream>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Serves as the SIP login, as the target the peer is asked to call and as the text looked for in
// the service's output, so these places must stay in step.
const QString kManagerLogin = QStringLiteral("101-201");

// SetUp starts the service process, waits for its peer to register and then registers the
// manager's agent, so a test begins with both ends ready to call. Results are read from two
// places: the manager's listener for call states, and the service's output for what the peer saw.
class DemoPeerCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest runs TearDown even after a skipped or failed SetUp, so TearDown must cope
        // with members that were not set yet.
        if (fakeServicePath().isEmpty())
            GTEST_SKIP() << "merrow-fake-service is not built";
        if (!KamailioHarness::available())
            GTEST_SKIP() << "kamailio is not installed: run scripts/setup";
        REQUIRE_PULSE_AUDIO();
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        // The peer registers on its own after the service has started. A call placed before that
        // would find nobody at its number.
        ASSERT_TRUE(service.waitForOutput("demo peer: registered as " + peerNumber.toUtf8()))
            << service.output().toStdString();
        // The port, the base address and the certificates belong to this running service, so they
        // are read after the start and before anything below uses them.
        stage = service.stage();
        // The service's own CA, as the program trusts it: for the admin calls and the channel.
        installExtraCaCertificates(stage.extraCaCertificates);

        // The manager's SIP login as the program registers it, on the program's call media engine.
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(stage.sipPort);
        SipUaSettings settings;
        settings.transportUrl = QStringLiteral("wss://") + hostPort;
        settings.uri = QStringLiteral("sip:%1@%2").arg(kManagerLogin, hostPort);
        settings.contactUri = settings.uri + QStringLiteral(";transport=ws");
        settings.authorizationUser = kManagerLogin;
        settings.password = FakeManager{}.sipPassword;
        settings.caCertificates = QSslCertificate::fromPath(stage.extraCaCertificates.value(0));
        devices = std::make_unique<AudioDeviceRepository>();
        engine = std::make_unique<CallMediaEngine>(devices->dataProvider(), settings);
        // The agent gets a plain pointer, so the engine has to be set before start() and must
        // outlive the agent.
        manager.setMediaEngine(engine.get());
        manager.start(settings);
        ASSERT_TRUE(waitUntilRegistered({&manager}));
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "service output:\n" << service.output().toStdString() << "\n";
            for (const QString &line : manager.log)
                std::cerr << "[manager] " << line.left(1500).toStdString() << "\n";
        }
        // The agent goes before the engine it points to. The pipelines are then awaited, since
        // their count covers the whole process and one left over would spoil the count in a later
        // test.
        manager.ua.reset();
        engine.reset();
        EXPECT_TRUE(waitUntil([] { return media::WebRtcMediaSession::livePipelines() == 0; }, 5000ms))
            << media::WebRtcMediaSession::livePipelines() << " pipelines still alive";
    }

    static SipCallOptions callOptions()
    {
        SipCallOptions options;
        options.media.useTestSource = true;
        options.media.addLoopbackCandidates = true; // ICE on 127.0.0.1
        return options;
    }
    // The first call of a kind the manager's agent reported.
    SipCall *reportedCall(SipCallDirection direction) const
    {
        // Takes the oldest matching event, so a second call in the same direction would not be
        // found. Null until one is reported.
        for (const auto &event : manager.listener.callEvents)
            if (event.state.state == SipCallStateKind::initiation && event.direction == direction)
                return event.call;
        return nullptr;
    }
    bool waitForState(SipCall *call, SipCallStateKind kind) const
    {
        return waitUntil([&] { return manager.listener.hasCallState(call, kind); }, kNetworkWait);
    }
    // Listens for the far end's tone where the manager's call plays it.
    bool hearsThePeer(SipCall *call)
    {
        // The cast gives null for a call without media or with media of another kind, and the
        // chain then stops at false. The meter must be attached before it can hear a tone.
        auto *media = dynamic_cast<media::WebRtcMediaSession *>(call->media());
        return media && meter.attach(*media) && meter.receivesTone();
    }
    // POSTs {"to": login} to the service's peer-call admin path: the HTTP status and the body.
    std::pair<int, FakeJson> askPeerToCall(const QString &login)
    {
        QNetworkRequest request(QUrl(stage.apiBaseUrl + QString::fromLatin1(FakeDemoService::peerCallPath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The caller owns the reply that post() returns; the unique_ptr frees it on both ways out.
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, QByteArray::fromStdString(FakeJson{{"to", login.toStdString()}}.dump())));
        // On a timeout the status is 0, which no HTTP answer has, so a comparison with 404 or 200
        // fails plainly.
        if (!waitUntil([&] { return reply->isFinished(); }, kNetworkWait))
            return {0, {}};
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Parsing without exceptions: a body that isn't JSON gives a discarded value, so the
        // status can still be checked for an error answer.
        return {status, FakeJson::parse(reply->readAll().toStdString(), nullptr, false)};
    }

    // Written without the "+", as the peer's SIP login. The places that need the dialled form add
    // the "+" themselves.
    const QString peerNumber = FakeCallerInfo{}.knownCallerId;
    // Members are destroyed in reverse order of declaration, so the meter has to stay above the
    // engine and the agent.
    ToneMeter meter{.expectedHz = 440}; // outlives the pipelines
    DemoServiceProcess service;
    StageValues stage;
    QNetworkAccessManager network;
    std::unique_ptr<AudioDeviceRepository> devices;
    std::unique_ptr<CallMediaEngine> engine;
    SipTestAgent manager;
};

} // namespace

TEST_F(DemoPeerCalls, TheDialledNumberAnswersAfterTwoRingsWithAToneAndHearsTheKeys)
{
    // Dialled with its "+", as a number is typed: Kamailio strips it to the peer's login.
    SipCall *call = manager.ua->call(QStringLiteral("+") + peerNumber, callOptions());
    ASSERT_NE(call, nullptr);
    QElapsedTimer sinceRinging;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &event : manager.listener.callEvents)
                if (event.call == call && event.state.state == SipCallStateKind::progress
                    && event.state.statusCode == 180)
                    return true;
            return false;
        },
        kNetworkWait));
    // Counted from the moment the 180 was noticed, so the time to set up the call doesn't help to
    // reach the 3000 ms. The check is a lower bound; the wait for the confirmed state sets the
    // upper one.
    sinceRinging.start();
    ASSERT_TRUE(waitForState(call, SipCallStateKind::confirmed));
    EXPECT_GE(sinceRinging.elapsed(), 3000) << "answered before two rings";
    EXPECT_TRUE(service.waitForOutput("demo peer: call from " + kManagerLogin.toUtf8() + ": ringing"));
    EXPECT_TRUE(hearsThePeer(call)) << meter.buffers << " buffers, " << meter.toneBuffers << " with the tone";

    ASSERT_TRUE(call->sendDtmf(QStringLiteral("5#")));
    // The line break belongs to the match: it ties the line to exactly one key, so "DTMF 5"
    // followed by more characters would not pass.
    EXPECT_TRUE(service.waitForOutput("demo peer: DTMF 5\n"));
    EXPECT_TRUE(service.waitForOutput("demo peer: DTMF #\n"));

    // The peer keeps the call until the manager hangs up.
    call->hangup();
    EXPECT_TRUE(service.waitForOutput("demo peer: call with " + kManagerLogin.toUtf8() + " ended by the other side"));
}

TEST_F(DemoPeerCalls, AskedToCallItRingsTheManagerAnnouncedOnTheNotificationChannel)
{
    NotificationWSSRepository notifications(
        [] {
            return ChannelIds{QStringLiteral("101"), std::nullopt};
        },
        stage, TimeSource::system());
    QStringList announced;
    NotificationWSSListener listener;
    // Joins the three values into one line, so a single comparison below covers the client, the
    // caller and the called login, in that order.
    listener.onCall = [&](const QString &clientId, const QString &caller, const QString &to) {
        announced << clientId + QLatin1Char(' ') + caller + QLatin1Char(' ') + to;
    };
    notifications.connect();
    Subscription listening = notifications.addListener(std::move(listener));
    // The channel has to be up before the peer is asked to call; an announcement sent earlier
    // would reach no listener.
    ASSERT_TRUE(
        waitUntil([&] { return notifications.channel()->isConnected() && !notifications.channel()->isConnecting(); },
                  kNetworkWait));

    // Only the demo's own SIP logins can be called.
    EXPECT_EQ(askPeerToCall(QStringLiteral("nobody")).first, 404);
    // The answer confirms the request, not the call: the INVITE and the announcement come by other
    // ways and are awaited separately below.
    EXPECT_EQ(askPeerToCall(kManagerLogin), std::make_pair(200, FakeJson{{"calling", kManagerLogin.toStdString()}}));

    ASSERT_TRUE(waitUntil([&] { return reportedCall(SipCallDirection::incoming) != nullptr; }, kNetworkWait));
    SipCall *call = reportedCall(SipCallDirection::incoming);
    EXPECT_EQ(call->remoteUser(), peerNumber);
    // The program learns the visitor behind the call.
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }, kNetworkWait));
    // The two ways write the number differently: the SIP user is the bare number, while the
    // channel's caller carries a "+".
    EXPECT_EQ(announced[0], FakeCallerInfo{}.knownClientId + " +" + peerNumber + " " + kManagerLogin);

    ASSERT_TRUE(call->answer(callOptions()));
    ASSERT_TRUE(waitForState(call, SipCallStateKind::confirmed));
    EXPECT_TRUE(hearsThePeer(call)) << meter.buffers << " buffers, " << meter.toneBuffers << " with the tone";
    EXPECT_TRUE(service.waitForOutput("demo peer: call with " + kManagerLogin.toUtf8() + " answered"));

    call->hangup();
    EXPECT_TRUE(service.waitForOutput("demo peer: call with " + kManagerLogin.toUtf8() + " ended by the other side"));
    // Checked at the very end, so it also covers the refused request, the answer and the hang-up:
    // none of them may announce a call again.
    EXPECT_EQ(announced.size(), 1);
}
