#include "sip/sip_auth.h"
#include "sip/sip_transport.h"
#include "sip/sip_user_agent.h"

#include "sip_kamailio_agent.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

using Agent = KamailioAgent;

class SipRegistrationKamailio : public KamailioTest {
protected:
    // Sends a MESSAGE from one agent to a user through Kamailio (answering its proxy challenge once)
    // and returns the final status.
    static int sendMessage(Agent &from, const QString &fromUser, const QString &password, const QString &toUser)
    {
        auto target = from.ua->targetUri(toUser);
        SipMessage request = from.ua->newRequest("MESSAGE", *target);
        request.setBody("hello " + toUser.toStdString(), "text/plain");
        int status = -1;
        auto auth = std::make_shared<SipDigestAuthenticator>(fromUser.toStdString(), password.toStdString());
        std::function<void(SipMessage)> send = [&](SipMessage r) {
            from.ua->transactions()->sendRequest(r, [&, r](const SipClientEvent &event) mutable {
                if (!event.isFinal())
                    return;
                if ((event.status == 407 || event.status == 401) && auth->takeChallenge(*event.response)) {
                    auto cseq = r.cseq();
                    r.removeHeader(SipHeaderId::via);
                    r.setHeader(SipHeaderId::cseq, std::to_string(cseq->number + 1) + " MESSAGE");
                    auth->authorize(r);
                    send(r);
                    return;
                }
                status = event.status;
            });
        };
        send(request);
        waitUntil([&] { return status != -1; }, kNetworkWait);
        return status;
    }
};

} // namespace

TEST_F(SipRegistrationKamailio, RegistersAfterDigestChallenge)
{
    Agent alice;
    alice.start(*kamailio, "alice", "alice-secret-1");
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.registrations.empty(); }, kNetworkWait));
    const SipRegistrationState state = alice.listener.registrations.front();
    EXPECT_EQ(state.state, SipRegistrationStateKind::registered) << toString(state).toStdString();
    EXPECT_EQ(state.statusCode, 200);
    EXPECT_EQ(alice.receivedStatusCount(401), 1);
    EXPECT_EQ(alice.listener.events.at(0), "transport:connecting");
    EXPECT_EQ(alice.listener.events.at(1), "transport:connected");
    EXPECT_EQ(alice.ua->contactUri(), kamailio->sipUri("alice") + ";transport=ws");
}

TEST_F(SipRegistrationKamailio, WrongPasswordIsReportedAsFailedWith403)
{
    Agent alice;
    alice.start(*kamailio, "alice", "not-the-password");
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.registrations.empty(); }, kNetworkWait));
    EXPECT_EQ(alice.listener.registrations.back().state, SipRegistrationStateKind::registrationFailed);
    EXPECT_EQ(alice.listener.registrations.back().statusCode, 403);
    EXPECT_EQ(alice.listener.registrations.size(), 1u);
    // The transport stays up; nothing is retried on its own.
    EXPECT_TRUE(alice.ua->isConnected());
}

TEST_F(SipRegistrationKamailio, RefreshesBeforeExpiry)
{
    Agent alice;
    alice.start(*kamailio, "alice", "alice-secret-1");
    ASSERT_TRUE(waitUntilRegistered({&alice}));
    EXPECT_EQ(alice.listener.count(SipRegistrationStateKind::registered), 1);
    alice.timers.advance(569s);
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(alice.listener.count(SipRegistrationStateKind::registered), 1);
    alice.timers.advance(2s);
    ASSERT_TRUE(
        waitUntil([&] { return alice.listener.count(SipRegistrationStateKind::registered) == 2; }, kNetworkWait));
    EXPECT_EQ(alice.listener.count(SipRegistrationStateKind::registrationFailed), 0);
}

TEST_F(SipRegistrationKamailio, MessagesReachARegisteredUserAndStopUnregisters)
{
    Agent alice;
    Agent bob;
    alice.start(*kamailio, "alice", "alice-secret-1");
    bob.start(*kamailio, "bob", "bob-secret-2");
    ASSERT_TRUE(waitUntilRegistered({&alice, &bob}));

    EXPECT_EQ(sendMessage(bob, "bob", "bob-secret-2", "alice"), 200);
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.messages.empty(); }, kNetworkWait));
    EXPECT_EQ(alice.listener.messages[0].body(), "hello alice");
    EXPECT_EQ(alice.listener.messages[0].from()->uri.user, "bob");

    const int okBefore = alice.receivedStatusCount(200);
    alice.ua->stop();
    ASSERT_TRUE(
        waitUntil([&] { return alice.listener.lastTransportIs(SipTransportStateKind::disconnected); }, kNetworkWait));
    // The unREGISTER was answered (no virtual time passed, so the bounded wait did not end it).
    EXPECT_EQ(alice.receivedStatusCount(200), okBefore + 1);
    EXPECT_EQ(alice.listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_TRUE(alice.listener.lastRegistrationIs(SipRegistrationStateKind::unregistered));
    EXPECT_EQ(sendMessage(bob, "bob", "bob-secret-2", "alice"), 404);
}

TEST_F(SipRegistrationKamailio, ReRegistersAfterTheServerRestarts)
{
    Agent alice;
    alice.start(*kamailio, "alice", "alice-secret-1");
    ASSERT_TRUE(waitUntilRegistered({&alice}));

    kamailio->stop();
    ASSERT_TRUE(
        waitUntil([&] { return alice.listener.lastTransportIs(SipTransportStateKind::disconnected); }, kNetworkWait));
    EXPECT_NE(alice.listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_FALSE(alice.ua->isRegistered());
    const int attemptsBefore = alice.ua->transport()->connectAttempts();
    // Three seconds down: one attempt (after 2 s), no storm.
    for (int i = 0; i < 3; ++i) {
        alice.timers.advance(1s);
        waitUntil([&] { return alice.listener.lastTransportIs(SipTransportStateKind::disconnected); }, kNetworkWait);
    }
    EXPECT_EQ(alice.ua->transport()->connectAttempts() - attemptsBefore, 1);

    kamailio->start();
    for (int i = 0; i < 5 && !alice.ua->isRegistered(); ++i) {
        alice.timers.advance(1s);
        waitUntil(
            [&] {
                return alice.ua->isRegistered() || alice.listener.lastTransportIs(SipTransportStateKind::disconnected);
            },
            kNetworkWait);
    }
    EXPECT_TRUE(alice.ua->isRegistered()) << "not registered within 5 s of the server's return";
}
