/*
 * Checks how the SIP repository turns account data, settings and stage values into a user agent,
 * and how it replaces that agent or fails to make one. connect() builds an agent through the
 * fixture's fake factory, and the tests then read the settings, listeners and calls that the fake
 * recorded. STUN server lists and call options can be read without connecting.
 */
#include "support/voip_fixture.h"

#include "core/app_urls.h"

using namespace merrow;
using namespace merrow::test;

namespace {

class SipUaRepositoryTest : public VoipFixture {
protected:
    // A repository with the production STUN servers, as a shipped build has them.
    std::unique_ptr<SIPUARepository> productionRepository()
    {
        // A default-constructed StageValues supplies the production values; only the stack factory
        // and the user agent string are replaced here.
        const StageValues production;
        SIPUARepository::Config sip;
        sip.makeStack = stacks.factory();
        sip.userAgent = QStringLiteral("Merrow Desk 1.2.3");
        sip.sipPort = production.sipPort;
        sip.serviceStunServer = production.serviceStunServer;
        sip.publicStunServers = production.publicStunServers;
        return std::make_unique<SIPUARepository>(services.get<SettingsDataProvider>(), services.get<UserDataProvider>(),
                                                 std::move(sip));
    }
    // Reads the whole settings object, changes one field and writes it back, so the other settings
    // survive.
    void setUserStun(const QString &server)
    {
        Settings settings = services.get<SettingsRepository>().getSettings();
        settings.voIPSettings.userSTUNServer = server;
        services.get<SettingsRepository>().setSettings(settings);
    }
};

// Ignores all events. The tests only need an object whose address can be registered with the agent
// and compared later.
struct NullListener final : SipStackListener {
    void callStateChanged(const std::shared_ptr<SipStackCall> &, const sip::SipCallState &) override {}
    void registrationStateChanged(const sip::SipRegistrationState &) override {}
    void transportStateChanged(const sip::SipTransportState &) override {}
    void onNewMessage(const QString &) override {}
};

} // namespace

TEST_F(SipUaRepositoryTest, BuildsTheUserAgentSettingsFromTheAccount)
{
    auto repository = productionRepository();
    NullListener listener;
    repository->connect(&listener);
    const sip::SipUaSettings &s = stack().settings;
    EXPECT_EQ(s.transportUrl, "wss://sip.example.test:5071");
    EXPECT_EQ(s.uri, "sip:101-201@sip.example.test:5071");
    EXPECT_EQ(s.contactUri, "sip:101-201@sip.example.test:5071;transport=ws");
    EXPECT_EQ(s.authorizationUser, "101-201");
    EXPECT_EQ(s.displayName, "101-201");
    EXPECT_EQ(s.password, "sip-secret");
    EXPECT_TRUE(s.registerOnStart);
    EXPECT_EQ(s.registerExpires, 600);
    // List equality includes order, so "transport" has to come before "port".
    EXPECT_EQ(s.extraContactParams, (QList<QPair<QString, QString>>{{"transport", "ws"}, {"port", "5071"}}));
    EXPECT_EQ(s.userAgent, "Merrow Desk 1.2.3");
    EXPECT_EQ(s.dtmfMode, sip::SipDtmfMode::rfc2833);
    EXPECT_TRUE(s.sessionTimers);
    EXPECT_EQ(s.iceGatheringTimeoutMs, 500);
    // Stops here on a wrong count, because front() below needs a non-empty list.
    ASSERT_EQ(s.iceServers.size(), 6) << "the service's server and five public ones";
    EXPECT_EQ(s.iceServers.front(), "stun:stun.quendrova.com:3478");
    // The first entry is the service's own server on port 3478 and is exempt from the port check;
    // the rest must be stun: entries on port 19302.
    for (const QString &entry : s.iceServers)
        EXPECT_TRUE((entry.startsWith("stun:") && entry.endsWith(":19302")) || entry == s.iceServers.front());
    EXPECT_EQ(stack().listeners, std::vector<SipStackListener *>{&listener});
}

TEST_F(SipUaRepositoryTest, TheManagersStunServerComesFirstAndIsNotDeduplicated)
{
    auto repository = productionRepository();
    // Set after the repository was built, so the list has to be read from the settings when it is
    // asked for. The value has no "stun:" prefix; the repository adds it.
    setUserStun(QStringLiteral("stun.quendrova.com:3478"));
    const QStringList servers = repository->iceServers();
    // The user's server, the service's server and five public ones make seven. The first two are
    // the same address and both stay.
    ASSERT_EQ(servers.size(), 7);
    EXPECT_EQ(servers[0], "stun:stun.quendrova.com:3478");
    EXPECT_EQ(servers[1], "stun:stun.quendrova.com:3478");
    const CallOptions options = repository->getCallOptions();
    EXPECT_EQ(options.iceServers, servers);
    EXPECT_TRUE(options.audio);
    EXPECT_FALSE(options.video);
    EXPECT_FALSE(options.offerToReceiveVideo);
    EXPECT_TRUE(options.dtlsSrtpKeyAgreement);
    EXPECT_EQ(options.sessionTimersExpires, 120);
    EXPECT_EQ(options.sdpSemantics, "unified-plan");
    EXPECT_TRUE(options.extraHeaders.isEmpty());
}

TEST_F(SipUaRepositoryTest, TheTestStageHasNoStunServerAtAll)
{
    // Uses the repository registered in the fixture's services, not the one from
    // productionRepository().
    EXPECT_TRUE(services.get<SIPUARepository>().iceServers().isEmpty());
}

TEST_F(SipUaRepositoryTest, ASecondConnectStopsTheFirstUserAgent)
{
    auto repository = productionRepository();
    NullListener listener;
    repository->connect(&listener);
    // Keeps the address now, because stack() returns the newest agent after the second connect().
    FakeSipStack *first = &stack();
    repository->connect(&listener);
    ASSERT_EQ(stacks.made.size(), 2u);
    EXPECT_TRUE(first->stopped);
    EXPECT_TRUE(first->listeners.empty()) << "the old agent tells nobody anything";
    EXPECT_FALSE(stack().stopped);
    // The old agent is kept until it has finished stopping, then let go.
    EXPECT_EQ(repository->retiringCount(), 1);
    // The fake does not finish stopping by itself, so the test reports it. Until then the agent
    // counts as retiring, and it is let go only after settle() has run.
    first->onStopped();
    settle();
    EXPECT_EQ(repository->retiringCount(), 0);
}

TEST_F(SipUaRepositoryTest, ConnectFailures)
{
    auto repository = productionRepository();
    NullListener listener;

    // The hook adjusts the fake agent as connect() makes it, here so that it offers no contact
    // URI.
    stacks.prepare = [](FakeSipStack &s) { s.giveContact = false; };
    // A try block and not EXPECT_THROW, because the message text has to be compared as well as the
    // type.
    try {
        repository->connect(&listener);
        FAIL() << "no contact URI must fail";
    } catch (const SipContactUriError &error) {
        EXPECT_STREQ(error.what(),
                     "contact_uri doesn't exist in settings add it _settings!.contact_uri = "
                     "'${uaSettings.uri};transport=ws'");
    }
    // The agent was made before the failure, but the listener must not stay registered with it.
    EXPECT_TRUE(stack().listeners.empty());

    // Removes the hook, so that the next failure can only come from the missing user and not from
    // the contact URI.
    stacks.prepare = {};
    const std::size_t made = stacks.made.size();
    services.get<UserDataProvider>().clear();
    EXPECT_THROW(repository->connect(&listener), std::runtime_error);
    // An unchanged count shows that the user is checked before an agent is made.
    EXPECT_EQ(stacks.made.size(), made) << "no user agent without a signed-in user";
}

TEST_F(SipUaRepositoryTest, CallToPlacesAVoiceCallOnlyThroughARunningAgent)
{
    auto repository = productionRepository();
    // Before any connect() there is no agent. The call is dropped without an exception, and none
    // is created for it.
    repository->callTo(QStringLiteral("600"));
    EXPECT_TRUE(stacks.made.empty());

    NullListener listener;
    repository->connect(&listener);
    // An agent exists but its connection is down. The repository does not check for that and still
    // passes the call on to the stack.
    stack().connected = false;
    repository->callTo(QStringLiteral("600"));
    EXPECT_EQ(stack().placed, QStringList({"600"})) << "the stack refuses it and logs";
    // The options must be present before the next line dereferences them.
    ASSERT_TRUE(stack().lastCallOptions);
    EXPECT_FALSE(stack().lastCallOptions->video);
}
