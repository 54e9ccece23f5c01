#pragma once

#include "sip/sip_user_agent.h"

#include "support/kamailio_harness.h"
#include "support/sip_listener.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <iostream>

namespace merrow::test {

// Real network waits are bounded generously: CI machines may be busy.
constexpr std::chrono::milliseconds kNetworkWait{15000};

// One user agent registered on the Kamailio harness, with its own virtual timers, the media
// engine the test gives it and its events and log lines recorded.
struct SipTestAgent {
    VirtualClock clock;
    VirtualTimers timers{clock};
    RecordingSipListener listener;
    QStringList log;
    std::unique_ptr<sip::SipUserAgent> ua;

    explicit SipTestAgent(media::MediaEngine *engine = nullptr) : m_engine(engine) {}
    virtual ~SipTestAgent() = default;

    // The settings start() uses; a test may change them before.
    static sip::SipUaSettings settingsFor(const KamailioHarness &kamailio, const QString &user, const QString &password)
    {
        sip::SipUaSettings s;
        s.transportUrl = kamailio.wssUrl();
        s.uri = kamailio.sipUri(user);
        s.contactUri = s.uri + ";transport=ws";
        s.authorizationUser = user;
        s.displayName = user;
        s.password = password;
        s.extraContactParams = {{"transport", "ws"}, {"port", "5071"}};
        s.userAgent = "JsSIP L Merrow Desk test";
        s.caCertificates = kamailio.caCertificates();
        return s;
    }
    void start(const KamailioHarness &kamailio, const QString &user, const QString &password)
    {
        start(settingsFor(kamailio, user, password));
    }
    void start(const sip::SipUaSettings &settings)
    {
        ua = std::make_unique<sip::SipUserAgent>(timers.source(),
                                                 [this](sip::SipLogLevel, const QString &line) { log << line; });
        ua->setMediaEngine(m_engine);
        ua->addListener(&listener);
        ua->start(settings);
    }
    void setMediaEngine(media::MediaEngine *engine) { m_engine = engine; }

    int receivedStatusCount(int status) const
    {
        int n = 0;
        for (const QString &line : log)
            n += line.startsWith(QStringLiteral("SipTransport:received\nSIP/2.0 %1 ").arg(status)) ? 1 : 0;
        return n;
    }
    // The requests of a method this agent received, as logged.
    std::vector<sip::SipMessage> receivedRequests(const QString &method) const
    {
        std::vector<sip::SipMessage> out;
        const QString prefix = QStringLiteral("SipTransport:received\n");
        for (const QString &line : log) {
            if (!line.startsWith(prefix + method + QLatin1Char(' ')))
                continue;
            const QByteArray text = line.mid(prefix.size()).toUtf8();
            auto parsed = sip::SipMessage::parse(std::string_view(text.constData(), std::size_t(text.size())));
            if (parsed.ok())
                out.push_back(*parsed.message);
        }
        return out;
    }

private:
    media::MediaEngine *m_engine;
};

// Waits (bounded) until every agent is registered. A connection Kamailio drops during its TLS
// handshake (it happens now and then right after it starts) is retried as the transport would after
// its delay: the agents run on virtual time.
inline bool waitUntilRegistered(std::initializer_list<SipTestAgent *> agents)
{
    return waitUntil(
        [&] {
            bool all = true;
            for (SipTestAgent *agent : agents) {
                if (agent->ua->isRegistered())
                    continue;
                all = false;
                if (agent->listener.lastTransportIs(sip::SipTransportStateKind::disconnected))
                    agent->timers.advance(std::chrono::seconds(3));
            }
            return all;
        },
        kNetworkWait);
}

// Starts a Kamailio per test (skipped when it is not installed) with debug logging of the agents.
class KamailioTest : public ::testing::Test {
protected:
    std::unique_ptr<KamailioHarness> kamailio;

    void SetUp() override
    {
        if (!KamailioHarness::available())
            GTEST_SKIP() << "kamailio is not installed: run scripts/setup (packages kamailio, "
                            "kamailio-websocket-modules, kamailio-tls-modules)";
        sip::SipUserAgent::setLogThreshold(sip::SipLogLevel::debug);
        kamailio = std::make_unique<KamailioHarness>();
        kamailio->start();
    }
    void TearDown() override
    {
        sip::SipUserAgent::setLogThreshold(sip::SipLogLevel::error);
        if (HasFailure() && kamailio)
            std::cerr << "kamailio output:\n" << kamailio->output().toStdString() << std::endl;
    }
};

} // namespace merrow::test
