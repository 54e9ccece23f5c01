#include "sip/sip_transport.h"
#include "sip/sip_user_agent.h"

#include "sip_test_util.h"
#include "support/loopback_tcp_proxy.h"
#include "support/scripted_sip_peer.h"
#include "support/sip_listener.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class SipUserAgentScripted : public ::testing::Test {
protected:
    VirtualClock clock;
    VirtualTimers timers{clock};
    ScriptedSipPeer peer;
    RecordingSipListener listener;
    QStringList logLines;
    std::unique_ptr<SipUserAgent> ua;

    SipUaSettings settings() const { return scriptedPeerSettings(peer); }

    void start(const SipUaSettings &s)
    {
        SipUserAgent::setLogThreshold(SipLogLevel::debug);
        ua = std::make_unique<SipUserAgent>(timers.source(),
                                            [this](SipLogLevel, const QString &line) { logLines << line; });
        ua->addListener(&listener);
        ua->start(s);
    }

    void TearDown() override
    {
        ua.reset();
        SipUserAgent::setLogThreshold(SipLogLevel::error);
    }

    // Waits for the n-th request of a method to reach the peer.
    bool waitForRequests(std::string_view method, std::size_t n)
    {
        return waitUntil([&] { return peer.requests(method).size() >= n; });
    }

    // An incoming request from the peer's side.
    SipMessage peerRequest(const std::string &method, const std::string &branch = "z9hG4bKpeer1")
    {
        SipMessage m = SipMessage::makeRequest(method, "sip:alice@127.0.0.1");
        m.addHeader("Via", "SIP/2.0/WSS 127.0.0.1;branch=" + branch);
        m.addHeader("Max-Forwards", "70");
        m.addHeader("From", "<sip:bob@127.0.0.1>;tag=bobtag");
        m.addHeader("To", "<sip:alice@127.0.0.1>");
        m.addHeader("Call-ID", "call-" + branch);
        m.addHeader("CSeq", "1 " + method);
        return m;
    }

    std::vector<SipMessage> responsesFor(const std::string &callId)
    {
        std::vector<SipMessage> out;
        for (const auto &m : peer.received)
            if (m.isResponse() && m.callId() == callId)
                out.push_back(m);
        return out;
    }
};

} // namespace

TEST_F(SipUserAgentScripted, RegisterCarriesContactExpiresAndUserAgentAnd409ComesThrough)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 409);
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return listener.lastRegistrationIs(SipRegistrationStateKind::registrationFailed); }));
    EXPECT_EQ(listener.registrations.back().statusCode, 409);
    EXPECT_EQ(listener.events.front(), "transport:connecting");
    EXPECT_EQ(listener.events[1], "transport:connected");

    const SipMessage reg = peer.requests("REGISTER").at(0);
    EXPECT_EQ(reg.requestUri(), QStringLiteral("sip:127.0.0.1:%1").arg(peer.port()).toStdString());
    EXPECT_EQ(reg.header(SipHeaderId::expires), "600");
    EXPECT_EQ(
        reg.header(SipHeaderId::contact),
        QStringLiteral("<sip:alice@127.0.0.1:%1;transport=ws;port=5071>;expires=600").arg(peer.port()).toStdString());
    EXPECT_EQ(reg.header(SipHeaderId::userAgent), "JsSIP L Merrow Desk 1.0.0 main abcdef1");
    auto via = reg.topVia();
    ASSERT_TRUE(via);
    EXPECT_EQ(via->protocol, "SIP/2.0/WSS");
    EXPECT_TRUE(via->host.ends_with(".invalid"));
    EXPECT_TRUE(via->branch().starts_with("z9hG4bK"));
    EXPECT_TRUE(hasParam(via->params, "rport"));
    EXPECT_EQ(reg.from()->uri.user, "alice");
    EXPECT_FALSE(reg.from()->tag().empty());
    EXPECT_EQ(reg.to()->tag(), "");
}

TEST_F(SipUserAgentScripted, ExtraContactParametersGoInsideTheBracketsEachOnce)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    const QString uri = QStringLiteral("sip:alice@127.0.0.1:%1").arg(peer.port());
    using Params = QList<QPair<QString, QString>>;
    struct Row {
        QString contactUri;
        Params extra;
        QString contact; // the REGISTER's Contact, "@" standing for the SIP URI
    };
    const Row rows[] = {
        {uri + ";transport=ws", {{"transport", "ws"}, {"port", "5071"}}, "<@;transport=ws;port=5071>;expires=600"},
        {uri, {{"transport", "ws"}, {"port", "5071"}}, "<@;transport=ws;port=5071>;expires=600"},
        {uri + ";Transport=ws", {{"transport", "wss"}, {"ob", ""}}, "<@;Transport=ws;ob>;expires=600"},
        {uri, {{"port", "5071"}, {"PORT", "5072"}}, "<@;port=5071>;expires=600"},
        {uri + ";transport=ws", {}, "<@;transport=ws>;expires=600"},
    };
    std::size_t registers = 0;
    for (const auto &row : rows) {
        SipUaSettings s = settings();
        s.contactUri = row.contactUri;
        s.extraContactParams = row.extra;
        start(s);
        ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); })) << row.contactUri.toStdString();
        const QString expected = QString(row.contact).replace(QLatin1Char('@'), uri);
        EXPECT_EQ(
            QString::fromStdString(std::string(peer.requests("REGISTER").at(registers).header(SipHeaderId::contact))),
            expected)
            << row.contactUri.toStdString();
        // The registrar's answer names the same binding: registered for what it granted.
        EXPECT_EQ(listener.registrations.back().state, SipRegistrationStateKind::registered);
        ++registers;
        // The unREGISTER names the same binding.
        ua->stop();
        ASSERT_TRUE(waitUntil([&] { return peer.requests("REGISTER").size() == registers + 1; }));
        EXPECT_EQ(
            QString::fromStdString(std::string(peer.requests("REGISTER").at(registers).header(SipHeaderId::contact))),
            QString(expected).replace("expires=600", "expires=0"));
        ++registers;
    }

    // A parameter that would break the header is refused.
    for (const auto &bad : {Params{{"port", "5071>;evil"}}, Params{{"a b", "1"}}, Params{{"", "ws"}},
                            Params{{"transport", "ws;port=1"}}}) {
        SipUaSettings s = settings();
        s.extraContactParams = bad;
        EXPECT_THROW(ua->start(s), SipSettingsError) << (bad.front().first + "=" + bad.front().second).toStdString();
    }
}

TEST_F(SipUserAgentScripted, IntervalTooBriefRetriesWithMinExpiresThenRefreshesBeforeExpiry)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (!m.isRequest() || m.method() != "REGISTER")
            return;
        if (m.header(SipHeaderId::expires) == "600")
            peer.reply(m, 423, {{"Min-Expires", "900"}});
        else
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return listener.lastRegistrationIs(SipRegistrationStateKind::registered); }));
    ASSERT_EQ(peer.requests("REGISTER").size(), 2u);
    EXPECT_EQ(peer.requests("REGISTER")[1].header(SipHeaderId::expires), "900");
    EXPECT_EQ(listener.count(SipRegistrationStateKind::registrationFailed), 0);
    // Same Call-ID, rising CSeq.
    EXPECT_EQ(peer.requests("REGISTER")[0].callId(), peer.requests("REGISTER")[1].callId());
    EXPECT_LT(peer.requests("REGISTER")[0].cseq()->number, peer.requests("REGISTER")[1].cseq()->number);

    timers.advance(869s);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(peer.requests("REGISTER").size(), 2u);
    timers.advance(2s);
    ASSERT_TRUE(waitForRequests("REGISTER", 3));
    EXPECT_EQ(peer.requests("REGISTER")[2].header(SipHeaderId::expires), "900");
    ASSERT_TRUE(waitUntil([&] { return listener.count(SipRegistrationStateKind::registered) == 2; }));
}

TEST_F(SipUserAgentScripted, AnswersOneChallengeAndReportsTheSecondAsFailure)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(
                m, 401,
                {{"WWW-Authenticate",
                  "Digest realm=\"127.0.0.1\", nonce=\"n" + std::to_string(m.cseq()->number) + "\", qop=\"auth\""}});
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return listener.lastRegistrationIs(SipRegistrationStateKind::registrationFailed); }));
    EXPECT_EQ(listener.registrations.back().statusCode, 401);
    const auto registers = peer.requests("REGISTER");
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_FALSE(registers[0].hasHeader(SipHeaderId::authorization));
    const std::string_view auth = registers[1].header(SipHeaderId::authorization);
    EXPECT_NE(auth.find("username=\"alice\""), std::string_view::npos);
    EXPECT_NE(auth.find("nonce=\"n1\""), std::string_view::npos);
    // The password never reaches a log line, and neither do the credentials.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains("alice-password"));
        EXPECT_FALSE(line.contains("response=\""));
    }
}

TEST_F(SipUserAgentScripted, SilentRegistrarTimesOutAfter64T1)
{
    start(settings());
    ASSERT_TRUE(waitForRequests("REGISTER", 1));
    timers.advance(31s);
    EXPECT_TRUE(listener.registrations.empty());
    timers.advance(1s);
    ASSERT_FALSE(listener.registrations.empty());
    EXPECT_EQ(listener.registrations.back().state, SipRegistrationStateKind::registrationFailed);
    EXPECT_EQ(listener.registrations.back().statusCode, 408);
}

TEST_F(SipUserAgentScripted, AnswersOptionsMessagesAndUnknownMethods)
{
    start(settings());
    ASSERT_TRUE(waitForRequests("REGISTER", 1));
    EXPECT_EQ(ua->targetUri("1234")->toString(),
              QStringLiteral("sip:1234@127.0.0.1:%1").arg(peer.port()).toStdString());
    EXPECT_EQ(ua->targetUri("sip:bob@example.com")->toString(), "sip:bob@example.com");

    struct Row {
        std::string method;
        int status;
    };
    const Row rows[] = {{"OPTIONS", 200}, {"MESSAGE", 200}, {"SUBSCRIBE", 405}, {"FOO", 501}};
    int n = 0;
    for (const auto &row : rows) {
        SipMessage request = peerRequest(row.method, "z9hG4bKrow" + std::to_string(n++));
        if (row.method == "MESSAGE")
            request.setBody("hello there", "text/plain");
        peer.send(request);
        ASSERT_TRUE(waitUntil([&] { return !responsesFor(std::string(request.callId())).empty(); })) << row.method;
        const SipMessage response = responsesFor(std::string(request.callId())).front();
        EXPECT_EQ(response.status(), row.status) << row.method;
        EXPECT_FALSE(response.to()->tag().empty());
        if (row.status != 200 || row.method == "OPTIONS") {
            EXPECT_NE(response.header(SipHeaderId::allow).find("OPTIONS"), std::string_view::npos) << row.method;
        }
    }
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].body(), "hello there");
    EXPECT_EQ(listener.messages[0].from()->uri.user, "bob");

    // A repeated MESSAGE (same branch) is answered again but delivered once.
    SipMessage again = peerRequest("MESSAGE", "z9hG4bKrow1");
    again.setBody("hello there", "text/plain");
    peer.send(again);
    ASSERT_TRUE(waitUntil([&] { return responsesFor(std::string(again.callId())).size() >= 2; }));
    EXPECT_EQ(listener.messages.size(), 1u);

    // Unknown URI scheme, unsupported extension.
    SipMessage tel = peerRequest("OPTIONS", "z9hG4bKtel");
    tel.setRequestUri("tel:+15551234");
    peer.send(tel);
    SipMessage ext = peerRequest("OPTIONS", "z9hG4bKext");
    ext.addHeader("Require", "nothingSupportsThis");
    peer.send(ext);
    ASSERT_TRUE(waitUntil([&] {
        return !responsesFor(std::string(tel.callId())).empty() && !responsesFor(std::string(ext.callId())).empty();
    }));
    EXPECT_EQ(responsesFor(std::string(tel.callId())).front().status(), 416);
    EXPECT_EQ(responsesFor(std::string(ext.callId())).front().status(), 420);
    EXPECT_EQ(responsesFor(std::string(ext.callId())).front().header(SipHeaderId::unsupported), "nothingSupportsThis");
}

TEST_F(SipUserAgentScripted, MalformedRequestsGetTheirErrorAndTheConnectionStaysUsable)
{
    start(settings());
    ASSERT_TRUE(waitForRequests("REGISTER", 1));

    // Torture requests that deserve an answer.
    for (auto [name, status] : {std::pair{"badvers", 505}, std::pair{"mismatch01", 400}, std::pair{"clerr", 400}}) {
        const std::string text = tortureMessage(name);
        peer.sendText(QByteArray(text.data(), qsizetype(text.size())));
        const QString callId = QStringLiteral("Call-ID: %1.").arg(QLatin1String(name));
        const QString statusLine = QStringLiteral("SIP/2.0 %1 ").arg(status);
        ASSERT_TRUE(waitUntil([&] {
            for (const QString &raw : peer.rawReceived)
                if (raw.startsWith(statusLine) && raw.contains(callId))
                    return true;
            return false;
        })) << name;
    }

    // Hostile frames: one megabyte, binary noise, a 100,000-character header, truncated, garbage after a message.
    peer.sendText(QByteArray(1024 * 1024, 'A'));
    QByteArray noise;
    for (int i = 0; i < 70000; ++i)
        noise.append(char((i * 7919) & 0xff));
    peer.sendBinary(noise);
    SipMessage longHeader = peerRequest("OPTIONS", "z9hG4bKlong");
    longHeader.addHeader("X-Long", std::string(100'000, 'x'));
    peer.send(longHeader);
    const std::string full = peerRequest("OPTIONS", "z9hG4bKtrunc").serialize();
    peer.sendText(QByteArray(full.data(), qsizetype(full.size() / 2)));
    const std::string withGarbage = peerRequest("OPTIONS", "z9hG4bKgarbage").serialize() + "\x01\x02 trailing";
    peer.sendText(QByteArray(withGarbage.data(), qsizetype(withGarbage.size())));
    const SipMessage last = peerRequest("OPTIONS", "z9hG4bKlast");
    peer.send(last);

    ASSERT_TRUE(waitUntil([&] { return !responsesFor(std::string(last.callId())).empty(); }));
    EXPECT_EQ(responsesFor("call-z9hG4bKlong").size(), 1u);
    EXPECT_EQ(responsesFor("call-z9hG4bKgarbage").size(), 1u);
    EXPECT_TRUE(responsesFor("call-z9hG4bKtrunc").empty());
    EXPECT_EQ(peer.connections, 1);
    EXPECT_TRUE(ua->isConnected());
}

TEST_F(SipUserAgentScripted, StopUnregistersBeforeClosingTheSocket)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    ua->stop();
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    ASSERT_EQ(peer.requests("REGISTER").size(), 2u);
    const SipMessage unreg = peer.requests("REGISTER")[1];
    EXPECT_EQ(unreg.header(SipHeaderId::expires), "0");
    EXPECT_NE(unreg.header(SipHeaderId::contact).find(";expires=0"), std::string_view::npos);
    EXPECT_EQ(listener.transports.back().reason, kSipCloseByLocal);
    // Unregistered is reported before the transport goes.
    const auto events = listener.events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "registration:unregistered:0");
    EXPECT_EQ(events.back(), "transport:disconnected");
    EXPECT_FALSE(ua->isStarted());
    ua->stop(); // a second stop does nothing
    EXPECT_EQ(listener.events.size(), events.size());
}

TEST_F(SipUserAgentScripted, StoppedIsSignalledOnceOnALaterTurnWhenTheStopHasFinished)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    // Nothing to stop: still signalled, but not from inside stop().
    SipUserAgent idle(timers.source());
    int idleStopped = 0;
    QObject::connect(&idle, &SipUserAgent::stopped, [&] { ++idleStopped; });
    idle.stop();
    idle.stop();
    EXPECT_EQ(idleStopped, 0);
    ASSERT_TRUE(waitUntil([&] { return idleStopped == 1; }));

    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    int stopped = 0;
    std::vector<std::string> eventsAtStopped;
    QObject::connect(ua.get(), &SipUserAgent::stopped, [&] {
        ++stopped;
        eventsAtStopped = listener.events;
    });
    ua->stop();
    ua->stop(); // while it runs: the same stop
    ASSERT_TRUE(waitUntil([&] { return stopped == 1; }));
    // By then the unREGISTER was answered and the connection closed: the close was the last report.
    EXPECT_EQ(eventsAtStopped, listener.events);
    ASSERT_FALSE(eventsAtStopped.empty());
    EXPECT_EQ(eventsAtStopped.back(), "transport:disconnected");
    EXPECT_EQ(listener.transports.back().reason, kSipCloseByLocal);
    ASSERT_TRUE(waitUntil([&] { return !peer.clientConnected(); }));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(stopped, 1);

    // A start() before the stopped() of a stop that had nothing to do takes it back.
    ua->stop();
    ua->start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    EXPECT_EQ(stopped, 1);
}

TEST_F(SipUserAgentScripted, ANewAgentOfTheAccountRegistersOnlyOnceTheOldOnesUnregisterIsDone)
{
    // Both agents are connected at once; the unREGISTER of the old one goes unanswered.
    peer.keepEarlierClients = true;
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER" && m.header(SipHeaderId::expires) != "0")
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    const std::string oldCallId(peer.requests("REGISTER").at(0).callId());

    // The owner's way of replacing an agent: stop the old one, start the new one in the same turn,
    // delete the old one when it has stopped (here right in the slot).
    bool oldStopped = false;
    QObject::connect(ua.get(), &SipUserAgent::stopped, [&] {
        oldStopped = true;
        ua.reset();
    });
    RecordingSipListener newListener;
    SipUserAgent replacement(timers.source());
    replacement.addListener(&newListener);
    ua->stop();
    replacement.start(settings());

    ASSERT_TRUE(waitUntil([&] { return newListener.lastTransportIs(SipTransportStateKind::connected); }));
    ASSERT_EQ(peer.requests("REGISTER").size(), 2u);
    EXPECT_EQ(peer.requests("REGISTER")[1].header(SipHeaderId::expires), "0");
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(peer.requests("REGISTER").size(), 2u) << "registered while the old agent still unregistered";

    // The old agent gives its unREGISTER up after its bounded wait; then the new one registers.
    timers.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return replacement.isRegistered(); }));
    ASSERT_EQ(peer.requests("REGISTER").size(), 3u);
    EXPECT_NE(peer.requests("REGISTER")[2].callId(), oldCallId);
    ASSERT_TRUE(waitUntil([&] { return oldStopped; }));
    EXPECT_EQ(ua, nullptr);
    EXPECT_TRUE(replacement.isRegistered());
}

TEST_F(SipUserAgentScripted, StopWithASilentRegistrarClosesAfterABoundedWait)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER" && m.header(SipHeaderId::expires) != "0")
            peer.reply(m, 200);
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    ua->stop();
    ASSERT_TRUE(waitForRequests("REGISTER", 2));
    EXPECT_FALSE(listener.lastTransportIs(SipTransportStateKind::disconnected));
    timers.advance(2s);
    EXPECT_TRUE(listener.lastTransportIs(SipTransportStateKind::disconnected));
    EXPECT_EQ(listener.transports.back().reason, kSipCloseByLocal);
}

TEST_F(SipUserAgentScripted, ReconnectsWithBackOffAndRegistersAgain)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200);
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));

    // The server goes away: one loss, reported once, then attempts spaced 2 s doubling to 30 s.
    peer.shutDown();
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    EXPECT_NE(listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_TRUE(listener.lastRegistrationIs(SipRegistrationStateKind::unregistered));
    const int attemptsBefore = ua->transport()->connectAttempts();
    for (int second = 0; second < 120; ++second) {
        timers.advance(1s);
        waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }, 2000ms);
    }
    const int attempts = ua->transport()->connectAttempts() - attemptsBefore;
    EXPECT_GE(attempts, 4);
    EXPECT_LE(attempts, 12);

    // Back: connected and registered again within the next delay.
    ASSERT_TRUE(peer.listen());
    const std::size_t registersBefore = peer.requests("REGISTER").size();
    for (int second = 0; second < 31 && !ua->isRegistered(); ++second) {
        timers.advance(1s);
        waitUntil([&] { return ua->isRegistered() || listener.lastTransportIs(SipTransportStateKind::disconnected); },
                  2000ms);
    }
    EXPECT_TRUE(ua->isRegistered());
    EXPECT_EQ(peer.requests("REGISTER").size(), registersBefore + 1);
}

TEST_F(SipUserAgentScripted, AKeepAliveWithoutPongIsALostConnectionAndTheAgentRegistersAgain)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
    };
    LoopbackTcpProxy network(quint16(peer.port()));
    SipUaSettings s = settings();
    s.transportUrl = network.wssUrl();
    s.keepAliveInterval = SipUaSettings{}.keepAliveInterval; // the defaults: 20 s, pong within 10 s
    s.keepAliveTimeout = SipUaSettings{}.keepAliveTimeout;
    start(s);
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    auto pongs = [&] { return logLines.filter(QStringLiteral("SipTransport:pong")).size(); };

    // A healthy connection answers every ping, and nothing is lost.
    for (int i = 1; i <= 3; ++i) {
        timers.advance(20s);
        ASSERT_TRUE(waitUntil([&] { return pongs() == i; })) << "ping " << i;
    }
    timers.advance(15s);
    EXPECT_TRUE(ua->isRegistered());
    EXPECT_EQ(listener.transports.size(), 2u);

    // The network goes silent without closing anything: the next ping gets no pong.
    network.pause();
    int seconds = 0;
    while (!listener.lastTransportIs(SipTransportStateKind::disconnected) && seconds < 60) {
        timers.advance(1s);
        ++seconds;
    }
    ASSERT_TRUE(listener.lastTransportIs(SipTransportStateKind::disconnected)) << "no loss found in a minute";
    EXPECT_EQ(seconds, 15) << "the ping at 20 s after the last one, no pong within 10 s";
    EXPECT_NE(listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_TRUE(listener.lastRegistrationIs(SipRegistrationStateKind::unregistered));
    EXPECT_FALSE(ua->isRegistered());

    // Reconnect attempts go nowhere while it stays silent; once it forwards again, registered again.
    for (int i = 0; i < 30; ++i)
        timers.advance(1s);
    EXPECT_FALSE(ua->isRegistered());
    const std::size_t registersBefore = peer.requests("REGISTER").size();
    network.resume();
    for (int second = 0; second < 60 && !ua->isRegistered(); ++second) {
        timers.advance(1s);
        waitUntil([&] { return ua->isRegistered() || listener.lastTransportIs(SipTransportStateKind::disconnected); },
                  2000ms);
    }
    ASSERT_TRUE(ua->isRegistered());
    EXPECT_EQ(peer.requests("REGISTER").size(), registersBefore + 1);
    EXPECT_GE(peer.connections, 2);
}

TEST(SipUserAgentSettings, RefusesSettingsThatCannotWork)
{
    SipUserAgent ua(TimeSource::system());
    SipUaSettings s;
    s.transportUrl = "wss://127.0.0.1:5071";
    s.uri = "sip:alice@127.0.0.1:5071";
    s.contactUri = "sip:alice@127.0.0.1:5071;transport=ws";
    for (auto change : std::vector<std::function<void(SipUaSettings &)>>{
             [](SipUaSettings &x) { x.transportUrl = "ws://127.0.0.1:5071"; },
             [](SipUaSettings &x) { x.uri = "sip:127.0.0.1"; }, [](SipUaSettings &x) { x.contactUri.clear(); },
             [](SipUaSettings &x) { x.registerExpires = 0; }, [](SipUaSettings &x) { x.keepAliveInterval = 0s; },
             [](SipUaSettings &x) { x.keepAliveTimeout = -1s; }}) {
        SipUaSettings bad = s;
        change(bad);
        EXPECT_THROW(ua.start(bad), SipSettingsError);
        EXPECT_FALSE(ua.isStarted());
    }
    EXPECT_FALSE(ua.targetUri("1234").has_value());
    // A forgotten time source is refused rather than replaced by the wall clock.
    EXPECT_THROW(SipUserAgent(TimeSource{}), std::invalid_argument);
}

TEST_F(SipUserAgentScripted, InviteTransactionAcknowledgesAFailureAndWaitsPastProvisionals)
{
    peer.onMessage = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 200);
        if (m.isRequest() && m.method() == "INVITE")
            peer.reply(m, 180); // the final answer comes from the test
    };
    start(settings());
    ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));

    std::vector<int> statuses;
    SipMessage invite = ua->newRequest("INVITE", *ua->targetUri("bob"));
    ua->transactions()->sendRequest(invite, [&](const SipClientEvent &e) { statuses.push_back(e.status); });
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 1; }));
    EXPECT_EQ(statuses[0], 180);
    // Timer B no longer runs once a provisional response came.
    timers.advance(40s);
    EXPECT_EQ(statuses.size(), 1u);

    const SipMessage sent = peer.requests("INVITE").at(0);
    peer.reply(sent, 486);
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 2 && !peer.requests("ACK").empty(); }));
    EXPECT_EQ(statuses[1], 486);
    const SipMessage ack = peer.requests("ACK")[0];
    EXPECT_EQ(ack.topVia()->branch(), sent.topVia()->branch());
    EXPECT_EQ(ack.to()->tag(), "peer-tag");
    EXPECT_EQ(ack.cseq()->number, sent.cseq()->number);
    EXPECT_EQ(ack.cseq()->method, "ACK");
}

TEST_F(SipUserAgentScripted, A2xxToInviteIsRepeatedUntilItsAck)
{
    start(settings());
    ASSERT_TRUE(waitForRequests("REGISTER", 1));
    SipMessage invite = peerRequest("INVITE", "z9hG4bKinv");
    invite.addHeader("Contact", "<sip:bob@127.0.0.1;transport=ws>");
    SipMessage ok = makeResponseTo(invite, 200, {}, "alicetag");
    int timeouts = 0;
    ua->transactions()->send2xxUntilAck(ok, [&] { ++timeouts; });
    auto oks = [&] { return responsesFor("call-z9hG4bKinv").size(); };
    ASSERT_TRUE(waitUntil([&] { return oks() == 1; }));
    timers.advance(500ms); // T1
    ASSERT_TRUE(waitUntil([&] { return oks() == 2; }));
    timers.advance(1000ms); // 2*T1
    ASSERT_TRUE(waitUntil([&] { return oks() == 3; }));

    SipMessage ack = peerRequest("ACK", "z9hG4bKack");
    ack.setHeader("To", std::string(ok.header(SipHeaderId::to)));
    ack.setHeader("Call-ID", "call-z9hG4bKinv");
    peer.send(ack);
    waitUntil([] { return false; }, 200ms);
    timers.advance(40s);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(oks(), 3u);
    EXPECT_EQ(timeouts, 0);

    // Without an ACK it gives up after 64*T1.
    SipMessage second = makeResponseTo(peerRequest("INVITE", "z9hG4bKinv2"), 200, {}, "alicetag2");
    ua->transactions()->send2xxUntilAck(second, [&] { ++timeouts; });
    timers.advance(31s);
    EXPECT_EQ(timeouts, 0);
    timers.advance(2s);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(SipUserAgentScripted, RefusesAServerItsCertificateAuthoritiesDoNotVouchFor)
{
    SipUaSettings s = settings();
    s.caCertificates.clear(); // the test CA is not among the system's
    start(s);
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    EXPECT_NE(listener.transports.back().reason, kSipCloseByLocal);
    EXPECT_TRUE(peer.received.empty());
    EXPECT_TRUE(peer.requests("REGISTER").empty());
    EXPECT_FALSE(ua->isConnected());
}

TEST_F(SipUserAgentScripted, ListenersHearEventsInOrderUntilTheirOwnerIsGone)
{
    RecordingSipListener second;
    auto owner = std::make_unique<QObject>();
    start(settings());
    ua->addListener(&second, owner.get());
    std::vector<std::string> order;
    struct OrderListener : SipUaListener {
        std::vector<std::string> *order;
        std::string name;
        void transportStateChanged(const SipTransportState &) override { order->push_back(name); }
    } a, b;
    a.order = b.order = &order;
    a.name = "a";
    b.name = "b";
    ua->addListener(&a);
    ua->addListener(&b);
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::connected); }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second.transports.size(), 1u);
    owner.reset();
    ua->removeListener(&b);
    ua->stop();
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    EXPECT_EQ(second.transports.size(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
}
