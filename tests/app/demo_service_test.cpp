// The demo service as scripts/run starts it: the merrow-fake-service program with its Kamailio and its
// demo peer. Its stage file must point a program at 127.0.0.1 only, a demo SIP login must register
// through our user agent, and stopping the service must leave none of its processes behind.
#include "core/app_urls.h"
#include "support/demo_service_process.h"
#include "support/fake_sign_in.h"
#include "support/kamailio_agent.h"
#include "support/program_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace merrow;
using namespace merrow::test;

namespace {

// Every process below `root` (its children, theirs, ...), read from /proc.
std::set<qint64> descendantsOf(qint64 root)
{
    std::multimap<qint64, qint64> children;
    for (QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
        bool isPid = false;
        const qint64 pid = it.next().section(QLatin1Char('/'), -1).toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the command may hold spaces, so read after its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), pid);
    }
    std::set<qint64> found;
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            if (found.insert(it->second).second)
                pending.push_back(it->second);
        }
    }
    return found;
}

bool isAlive(qint64 pid)
{
    // A zombie has already ended; only its parent has not collected it yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

TEST(DemoService, ItsStagePointsAtLoopbackADemoSipLoginRegistersAndStoppingLeavesNothingRunning)
{
    if (fakeServicePath().isEmpty())
        GTEST_SKIP() << "merrow-fake-service is not built";
    if (!KamailioHarness::available())
        GTEST_SKIP() << "kamailio is not installed: run scripts/setup";

    DemoServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();

    const StageValues stage = service.stage();
    EXPECT_TRUE(stage.apiBaseUrl.startsWith(QStringLiteral("https://127.0.0.1:"))) << stage.apiBaseUrl.toStdString();
    EXPECT_EQ(stage.wssHost, "127.0.0.1");
    EXPECT_GT(stage.wssNotificationPort, 0);
    EXPECT_GT(stage.wssMessengerPort, 0);
    EXPECT_EQ(stage.serviceStunServer, "");
    EXPECT_TRUE(stage.publicStunServers.isEmpty());
    EXPECT_TRUE(stage.iceLoopbackCandidates);
    ASSERT_EQ(stage.extraCaCertificates.size(), 1);
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(stage.extraCaCertificates[0]);
    ASSERT_EQ(ca.size(), 1);

    // A SIP login of the demo registers with the SIP password the fake sign-in hands out, the way
    // the program builds its settings: the registration server 127.0.0.1 at the stage's sipPort.
    const FakeManager manager;
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(stage.sipPort);
    SipTestAgent agent;
    sip::SipUaSettings settings;
    settings.transportUrl = QStringLiteral("wss://") + hostPort;
    settings.uri = QStringLiteral("sip:101-202@") + hostPort;
    settings.contactUri = settings.uri + QStringLiteral(";transport=ws");
    settings.authorizationUser = QStringLiteral("101-202");
    settings.password = manager.sipPassword;
    settings.caCertificates = ca;
    agent.start(settings);
    ASSERT_TRUE(waitUntilRegistered({&agent})) << service.output().toStdString();
    EXPECT_TRUE(service.waitForOutput("REGISTER of sip:101-202@127.0.0.1")) << service.output().toStdString();
    // So has the demo peer.
    EXPECT_TRUE(service.waitForOutput("demo peer: registered as")) << service.output().toStdString();
    // Kamailio and its workers (all forked by now: one of them has answered) and the demo peer,
    // collected while they run.
    const std::set<qint64> processes = descendantsOf(service.pid());
    EXPECT_GE(processes.size(), 3U) << "no Kamailio workers or demo peer below the service";
    agent.ua->stop();
    EXPECT_TRUE(service.waitForOutput("Expires: 0")) << service.output().toStdString();

    EXPECT_TRUE(service.stop()) << "the service did not stop cleanly on SIGTERM";
    EXPECT_TRUE(service.output().contains("demo peer: unregistered")) << service.output().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(processes.begin(), processes.end(), [](qint64 pid) { return isAlive(pid); });
    })) << "processes of the service are still running";
}
