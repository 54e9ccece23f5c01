/*
 * Runs SIP user agents against a Kamailio server and checks registration from the first digest
 * challenge through refresh, stop, server restart, agent replacement and a silent network. The
 * tests start agents, let waitUntil pass real time until network traffic has arrived, and then
 * read what the agent's listener and log recorded. Agent timers run on virtual time, so a test
 * that needs a timer to fire calls timers.advance, while one that needs a reply waits. The
 * fixture's helpers send extra requests through sendAuthorized, which answers a digest challenge
 * and hands back the final response.
 */
#include "sip/sip_auth.h"
#include "sip/sip_transport.h"
#include "sip/sip_user_agent.h"

#include "sip_kamailio_agent.h"
#include "support/loopback_tcp_proxy.h"
#include "support/wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

using Agent = KamailioAgent;

// The helpers send through an agent's transaction layer directly. Their credentials come from the
// arguments, not from the settings the agent was started with, so callers must pass the password
// that belongs to the user.
class SipRegistrationKamailio : public KamailioTest {
protected:
    // Sends a request outside dialogs through an agent, answering one challenge, and gives the
    // final response (none when there was no answer in time).
    static std::optional<SipMessage> sendAuthorized(Agent &from, SipMessage request, const QString &user,
                                                    const QString &password)
    {
        std::optional<SipMessage> final;
        bool done = false;
        auto auth = std::make_shared<SipDigestAuthenticator>(user.toStdString(), password.toStdString());
        // A std::function rather than an auto lambda, because the body has to name itself to send
        // the retry. The inner callback keeps its own copy of the request and is mutable, so that
        // it can turn that copy into the retry.
        std::function<void(SipMessage)> send = [&](SipMessage r) {
            from.ua->transactions()->sendRequest(r, [&, r](const SipClientEvent &event) mutable {
                // Provisional responses do not end the transaction, so the wait goes on.
                if (!event.isFinal())
                    return;
                // When takeChallenge returns false, the 401 or 407 is not retried. It falls
                // through and becomes the result, which ends the exchange.
                if ((event.status == 407 || event.status == 401) && auth->takeChallenge(*event.response)) {
                    auto cseq = r.cseq();
                    // The retry is a new transaction: the Via with the old branch has to go, and
                    // CSeq rises by one, so "1 MESSAGE" becomes "2 MESSAGE".
                    r.removeHeader(SipHeaderId::via);
                    r.setHeader(SipHeaderId::cseq, std::to_string(cseq->number + 1) + " " + std::string(cseq->method));
                    auth->authorize(r);
                    send(r);
                    return;
                }
                // A final event may come without a response. The result then stays empty, but done
                // is still set, so the caller does not sit out the whole wait.
                if (event.response)
                    final = *event.response;
                done = true;
            });
        };
        send(std::move(request));
        // The outcome of the wait is not needed: after a timeout the result is still empty, the
        // same as for a final event without a response.
        waitUntil([&] { return done; }, kNetworkWait);
        return final;
    }

    // Sends a MESSAGE from one agent to a user through Kamailio and returns the final status.
    static int sendMessage(Agent &from, const QString &fromUser, const QString &password, const QString &toUser)
    {
        SipMessage request = from.ua->newRequest("MESSAGE", *from.ua->targetUri(toUser));
        request.setBody("hello " + toUser.toStdString(), "text/plain");
        auto response = sendAuthorized(from, request, fromUser, password);
        // No SIP status is negative, so a missing answer cannot pass for the 200 or 404 a test
        // expects.
        return response ? response->status() : -1;
    }

    // The contacts Kamailio holds for a user, asked through an agent of that user (a REGISTER
    // without Contact).
    std::vector<std::string> bindings(Agent &agent, const QString &user, const QString &password)
    {
        SipMessage query = agent.ua->newRequest("REGISTER", *SipUri::parse(kamailio->sipUri(user).toStdString()));
        // The Request-URI of a REGISTER names the registrar and carries no user part, so the
        // user's URI that the request was built from is replaced by host and port alone.
        query.setRequestUri(QStringLiteral("sip:%1:%2").arg(kamailio->host()).arg(kamailio->port()).toStdString());
        auto response = sendAuthorized(agent, query, user, password);
        std::vector<std::string> out;
        // Records a failure before returning the empty list. Without this an unanswered query
        // would look like an account that has no contacts.
        if (!response || response->status() != 200) {
            ADD_FAILURE() << "no 200 to the query of " << user.toStdString() << "'s contacts";
            return {};
        }
        for (auto contact : response->headerValues(SipHeaderId::contact))
            out.emplace_back(contact);
        return out;
    }
};

} // namespace

TEST_F(SipRegistrationKamailio, RegistersAfterDigestChallenge)
{
    Agent alice;
    alice.start(*kamailio, "alice", "alice-secret-1");
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.registrations.empty(); }, kNetworkWait));
    // Takes the first report, not the last, so a failure reported on the way to success would show
    // up here.
    const SipRegistrationState state = alice.listener.registrations.front();
    EXPECT_EQ(state.state, SipRegistrationStateKind::registered) << toString(state).toStdString();
    EXPECT_EQ(state.statusCode, 200);
    // One 401 means that the first REGISTER was challenged and the next one, with credentials, was
    // accepted.
    EXPECT_EQ(alice.receivedStatusCount(401), 1);
    EXPECT_EQ(alice.listener.events.at(0), "transport:connecting");
    EXPECT_EQ(alice.listener.events.at(1), "transport:connected");
    EXPECT_EQ(alice.ua->contactUri(), kamailio->sipUri("alice") + ";transport=ws");
}

// The server's 403 must surface as a single report. A second report would mean that the agent had
// tried again or had reported the challenge as well.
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
    SipUaSettings settings = alice.settingsFor(*kamailio, "alice", "alice-secret-1");
    // Nine minutes at once leave Kamailio no chance to answer a ping.
    settings.keepAliveInterval = 24h;
    alice.start(settings);
    ASSERT_TRUE(waitUntilRegistered({&alice}));
    EXPECT_EQ(alice.listener.count(SipRegistrationStateKind::registered), 1);
    // Brackets the refresh: none may have happened after 569 s of virtual time, and one must
    // follow after 569 + 2 = 571 s.
    alice.timers.advance(569s);
    // The condition is never true, so this spends the full 200 ms. An early refresh gets time to
    // complete and be counted; without the pause the next check could pass too soon.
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

    // Registering already brought alice a 200, so the check below compares with this count instead
    // of expecting a fixed total.
    const int okBefore = alice.receivedStatusCount(200);
    alice.ua->stop();
    ASSERT_TRUE(
        waitUntil([&] { return alice.listener.lastTransportIs(SipTransportStateKind::disconnected); }, kNetworkWait));
    // The unREGISTER was answered (no virtual time passed, so the bounded wait did not end it).
    EXPECT_EQ(alice.receivedStatusCount(200), okBefore + 1);
    EXPECT_EQ(alice.listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_TRUE(alice.listener.lastRegistrationIs(SipRegistrationStateKind::unregistered));
    // With alice's contact removed Kamailio has nowhere to deliver the message. Bob sends it
    // because alice's own connection is gone.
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
    // Read after the loss was noticed, so the initial connection is not counted among the
    // reconnects.
    const int attemptsBefore = alice.ua->transport()->connectAttempts();
    // Three seconds down: one attempt (after 2 s), no storm.
    for (int i = 0; i < 3; ++i) {
        alice.timers.advance(1s);
        // Lets an attempt that is under way fail before the clock moves on, so that the steps do
        // not overlap it.
        waitUntil([&] { return alice.listener.lastTransportIs(SipTransportStateKind::disconnected); }, kNetworkWait);
    }
    EXPECT_EQ(alice.ua->transport()->connectAttempts() - attemptsBefore, 1);

    kamailio->start();
    for (int i = 0; i < 5 && !alice.ua->isRegistered(); ++i) {
        alice.timers.advance(1s);
        // Ends on either outcome, so a failed attempt leads straight to the next second. While the
        // agent is connected but not yet registered neither holds, and the wait continues.
        waitUntil(
            [&] {
                return alice.ua->isRegistered() || alice.listener.lastTransportIs(SipTransportStateKind::disconnected);
            },
            kNetworkWait);
    }
    EXPECT_TRUE(alice.ua->isRegistered()) << "not registered within 5 s of the server's return";
}

TEST_F(SipRegistrationKamailio, ANewAgentReplacingAStoppedOneEndsAsTheAccountsOnlyContact)
{
    Agent old;
    Agent carol;
    old.start(*kamailio, "alice", "alice-secret-1");
    carol.start(*kamailio, "carol", "carol-secret-3");
    ASSERT_TRUE(waitUntilRegistered({&old, &carol}));
    // The old agent is in a call with carol.
    SipCall *call = old.ua->call("carol");
    ASSERT_NE(call, nullptr);
    SipCall *incoming = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The condition itself stores the call, so the pointer is set once the wait has
            // succeeded.
            incoming = carol.listener.lastCall();
            return incoming != nullptr;
        },
        kNetworkWait));
    incoming->answer();
    ASSERT_TRUE(waitUntil([&] { return old.listener.hasCallState(call, SipCallStateKind::confirmed); }, kNetworkWait));

    // The owner's way of replacing an agent: stop the old one and start the new one in the same
    // turn; delete the old one once it has stopped.
    bool oldStopped = false;
    // Connected before stop() is called, so the signal cannot be missed.
    QObject::connect(old.ua.get(), &SipUserAgent::stopped, [&] {
        oldStopped = true;
        // release() takes the agent out of its owning pointer, which would otherwise delete it a
        // second time. deleteLater() puts the deletion off until control is back in the event
        // loop, because the object is still emitting its signal here.
        old.ua.release()->deleteLater();
    });
    Agent replacement;
    old.ua->stop();
    replacement.start(*kamailio, "alice", "alice-secret-1");

    ASSERT_TRUE(waitUntil([&] { return oldStopped && replacement.ua->isRegistered(); }, kNetworkWait));
    // The user agent is gone from here on. The checks below read the listener and the log, which
    // belong to the Agent wrapper and outlive it.
    EXPECT_EQ(old.ua, nullptr);
    // The old agent's unREGISTER was answered, and its call ended by a BYE the far end saw.
    bool unregisterSent = false;
    bool unregisterAnswered = false;
    // The log is read in order, and a 200 counts only after the REGISTER with "Expires: 0" was
    // seen. The 200 to the original registration is skipped that way.
    for (const QString &line : old.log) {
        if (line.startsWith(QStringLiteral("SipTransport:send\nREGISTER "))
            && line.contains(QStringLiteral("\nExpires: 0")))
            unregisterSent = true;
        const QString received = QStringLiteral("SipTransport:received\n");
        if (!unregisterSent || !line.startsWith(received + QStringLiteral("SIP/2.0 200 ")))
            continue;
        // Kept in a named variable because the string_view passed to parse points into its bytes.
        const QByteArray text = line.mid(received.size()).toUtf8();
        auto parsed = SipMessage::parse(std::string_view(text.constData(), std::size_t(text.size())));
        // The BYE may be answered with a 200 too, so the CSeq method decides which request this
        // response belongs to.
        unregisterAnswered = unregisterAnswered || (parsed.ok() && parsed.message->cseq()->method == "REGISTER");
    }
    EXPECT_TRUE(unregisterAnswered) << "the old agent's unREGISTER was not answered";
    EXPECT_TRUE(old.listener.lastRegistrationIs(SipRegistrationStateKind::unregistered));
    EXPECT_EQ(old.listener.events.back(), "transport:disconnected");
    EXPECT_EQ(old.listener.transports.back().reason, kSipCloseByLocal);
    ASSERT_TRUE(
        waitUntil([&] { return carol.listener.hasCallState(incoming, SipCallStateKind::ended); }, kNetworkWait));
    EXPECT_EQ(carol.listener.callStates(incoming).back(), "ended/remote/0");
    EXPECT_EQ(carol.receivedRequests("BYE").size(), 1u);

    // Kamailio holds exactly one contact of alice, and it is the new agent's.
    const auto contacts = bindings(replacement, "alice", "alice-secret-1");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(contacts[0].starts_with("<" + replacement.ua->contactUri().toStdString() + ";port=5071"))
        << contacts[0];
    // Delivery shows where the stored contact leads. Its text alone says little, since
    // contactUri() is the account's URI plus ";transport=ws" in the first test, which fits both
    // agents.
    EXPECT_EQ(sendMessage(carol, "carol", "carol-secret-3", "alice"), 200);
    ASSERT_TRUE(waitUntil([&] { return !replacement.listener.messages.empty(); }, kNetworkWait));
}

TEST_F(SipRegistrationKamailio, ASilentNetworkIsFoundByTheKeepAliveAndTheAgentRegistersAgain)
{
    LoopbackTcpProxy network(quint16(kamailio->port()));
    Agent alice;
    SipUaSettings settings = alice.settingsFor(*kamailio, "alice", "alice-secret-1");
    // Only alice goes through the proxy. Bob connects to Kamailio directly below, so pausing the
    // proxy affects one side alone.
    settings.transportUrl = network.wssUrl();
    alice.start(settings);
    ASSERT_TRUE(waitUntilRegistered({&alice}));
    auto pongs = [&] { return alice.log.filter(QStringLiteral("SipTransport:pong")).size(); };
    alice.timers.advance(20s);
    // A pong before the pause proves that the keep-alive works on this path, so the later loss can
    // be put down to the silence.
    ASSERT_TRUE(waitUntil([&] { return pongs() == 1; }, kNetworkWait)) << "Kamailio answers pings";

    network.pause();
    int seconds = 0;
    // Counts virtual seconds until the loss is noticed. The limit of 60 only ends the loop; the
    // requirement is the 30 seconds checked below.
    while (!alice.listener.lastTransportIs(SipTransportStateKind::disconnected) && seconds < 60) {
        alice.timers.advance(1s);
        ++seconds;
    }
    ASSERT_TRUE(alice.listener.lastTransportIs(SipTransportStateKind::disconnected)) << "no loss found in a minute";
    EXPECT_LE(seconds, 30);
    EXPECT_NE(alice.listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_FALSE(alice.ua->isRegistered());

    network.resume();
    for (int second = 0; second < 60 && !alice.ua->isRegistered(); ++second) {
        alice.timers.advance(1s);
        waitUntil(
            [&] {
                return alice.ua->isRegistered() || alice.listener.lastTransportIs(SipTransportStateKind::disconnected);
            },
            kNetworkWait);
    }
    ASSERT_TRUE(alice.ua->isRegistered());
    // Kamailio reaches the agent on its new connection.
    Agent bob;
    bob.start(*kamailio, "bob", "bob-secret-2");
    ASSERT_TRUE(waitUntilRegistered({&bob}));
    EXPECT_EQ(sendMessage(bob, "bob", "bob-secret-2", "alice"), 200);
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.messages.empty(); }, kNetworkWait));
}

// Another test's server may take the port the harness picked before Kamailio binds it. The harness
// must not hand that server out as its Kamailio (the test would lose it when the other one stops).
TEST_F(SipRegistrationKamailio, AHarnessWhosePortWasTakenMovesToAnother)
{
    KamailioHarness second;
    QTcpServer squatter;
    // The harness has its port from construction on, so occupying it before start() recreates the
    // collision.
    ASSERT_TRUE(squatter.listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(second.port())));
    second.start();
    EXPECT_NE(second.port(), int(squatter.serverPort()));

    Agent alice;
    // A different port number alone would not show that a working server is behind it, so an agent
    // registers there, on the second harness and not on the fixture's.
    alice.start(second, "alice", "alice-secret-1");
    ASSERT_TRUE(waitUntil([&] { return !alice.listener.registrations.empty(); }, kNetworkWait));
    EXPECT_EQ(alice.listener.registrations.front().state, SipRegistrationStateKind::registered);
}
