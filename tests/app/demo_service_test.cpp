// The demo service as scripts/run starts it: the merrow-fake-service program with its Kamailio. Its
// stage file must point a program at 127.0.0.1 only, a demo SIP login must register through our
// user agent, and stopping the service must leave none of its processes behind.
#include "core/app_urls.h"
#include "support/fake_sign_in.h"
#include "support/kamailio_agent.h"
#include "support/program_process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/prctl.h>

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
    const QString program = fakeServicePath();
    if (program.isEmpty())
        GTEST_SKIP() << "merrow-fake-service is not built";
    if (!KamailioHarness::available())
        GTEST_SKIP() << "kamailio is not installed: run scripts/setup";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with the test even when the test dies before stopping it.
    service.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    service.start(program, {QStringLiteral("--folder"), folder.path()});
    ASSERT_TRUE(service.waitForStarted(5000)) << service.errorString().toStdString();
    QByteArray output;
    const auto outputHas = [&](const QByteArray &text) {
        output += service.readAll();
        return output.contains(text);
    };
    const QString stagePath = folder.filePath(QStringLiteral("stage.json"));
    ASSERT_TRUE(waitUntil([&] { return outputHas("press Ctrl+C to stop") || service.state() != QProcess::Running; },
                          kNetworkWait));
    ASSERT_EQ(service.state(), QProcess::Running) << output.toStdString();

    const StageValues stage = ProdStage::load(stagePath, true).values();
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
    ASSERT_TRUE(waitUntilRegistered({&agent})) << output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return outputHas("REGISTER of sip:101-202@127.0.0.1"); })) << output.toStdString();
    // Kamailio and its workers (all forked by now: one of them has answered), collected while they run.
    const std::set<qint64> processes = descendantsOf(service.processId());
    EXPECT_GE(processes.size(), 2U) << "no Kamailio workers below the service";
    agent.ua->stop();
    EXPECT_TRUE(waitUntil([&] { return outputHas("Expires: 0"); }, kNetworkWait)) << output.toStdString();

    ::kill(pid_t(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(15000)) << "the service did not stop on SIGTERM";
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(processes.begin(), processes.end(), [](qint64 pid) { return isAlive(pid); });
    })) << "processes of the service are still running";
}
