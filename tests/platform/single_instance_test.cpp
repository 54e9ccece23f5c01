#include "app/app_deep_linking.h"
#include "platform/single_instance_guard.h"
#include "support/program_process.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

QString socketIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("merrow-desk.instance"));
}

} // namespace

TEST(SingleInstanceGuard, SecondGuardHandsItsLinkToTheFirst)
{
    QTemporaryDir dir;
    SingleInstanceGuard first(socketIn(dir));
    ASSERT_EQ(first.claim(std::nullopt), SingleInstanceGuard::Role::primary);
    AppDeepLinking links;
    links.ensureInitialized(first);
    QStringList numbers;
    Subscription token = links.addPhoneHandler([&](const QString &n) { numbers << n; });
    QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(socketIn(dir));
    EXPECT_EQ(second.claim(QStringLiteral("tel:+38 (044) 123-45-67")), SingleInstanceGuard::Role::secondary);
    ASSERT_TRUE(test::waitUntil([&] { return !numbers.isEmpty(); }, 5000ms));
    EXPECT_EQ(numbers, QStringList{"+380441234567"});

    // A start without a link only asks the running program to come forward.
    SingleInstanceGuard third(socketIn(dir));
    EXPECT_EQ(third.claim(std::nullopt), SingleInstanceGuard::Role::secondary);
    ASSERT_TRUE(test::waitUntil([&] { return activations.count() == 1; }, 5000ms));
    EXPECT_EQ(numbers.size(), 1);
}

TEST(SingleInstanceGuard, StaleSocketIsReplacedAndOverlongMessagesAreDropped)
{
    QTemporaryDir dir;
    {
        QFile stale(socketIn(dir));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstanceGuard guard(socketIn(dir));
    ASSERT_EQ(guard.claim(std::nullopt), SingleInstanceGuard::Role::primary);
    QSignalSpy links(&guard, &DeepLinkSource::linkReceived);

    QLocalSocket flood;
    flood.connectToServer(socketIn(dir));
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.write(QByteArray(SingleInstanceGuard::kMaxLinkBytes + 100, 'x'));
    flood.waitForBytesWritten(2000);
    ASSERT_TRUE(test::waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 5000ms));
    EXPECT_EQ(links.count(), 0);

    SingleInstanceGuard later(socketIn(dir));
    EXPECT_EQ(later.claim(QStringLiteral("qvmsg:101")), SingleInstanceGuard::Role::secondary);
    ASSERT_TRUE(test::waitUntil([&] { return links.count() == 1; }, 5000ms));
    EXPECT_EQ(links.at(0).at(0).toString(), "qvmsg:101");
}

TEST(SingleInstanceGuard, LinkFromArguments)
{
    EXPECT_EQ(SingleInstanceGuard::linkFromArguments({"merrow-desk"}), std::nullopt);
    EXPECT_EQ(SingleInstanceGuard::linkFromArguments({"merrow-desk", "-platform", "offscreen", "tel:1"}), "tel:1");
    EXPECT_EQ(SingleInstanceGuard::linkFromArguments({"merrow-desk", "-platform", "offscreen"}), std::nullopt);
    EXPECT_EQ(SingleInstanceGuard::linkFromArguments({"merrow-desk", "tel:+1 2"}), "tel:+1 2");
}

// Runs only as the second process of SecondProcessForwardsToTheFirst.
TEST(SingleInstanceChild, ForwardsItsLink)
{
    const QString name = qEnvironmentVariable("MERROW_TEST_INSTANCE_SOCKET");
    if (name.isEmpty())
        GTEST_SKIP() << "started by SecondProcessForwardsToTheFirst only";
    SingleInstanceGuard guard(name);
    EXPECT_EQ(guard.claim(qEnvironmentVariable("MERROW_TEST_INSTANCE_LINK")), SingleInstanceGuard::Role::secondary);
}

namespace {

struct Primary {
    explicit Primary(const QString &socket) : guard(socket)
    {
        role = guard.claim(std::nullopt);
        links.ensureInitialized(guard);
        token = links.addPhoneHandler([this](const QString &n) { numbers << n; });
    }
    SingleInstanceGuard guard;
    SingleInstanceGuard::Role role;
    AppDeepLinking links;
    Subscription token;
    QStringList numbers;
};

bool finish(QProcess &process)
{
    if (process.waitForFinished(20000))
        return true;
    process.kill();
    process.waitForFinished(5000);
    return false;
}

} // namespace

TEST(SingleInstanceGuard, SecondProcessForwardsToTheFirst)
{
    QTemporaryDir dir;
    Primary primary(socketIn(dir));
    ASSERT_EQ(primary.role, SingleInstanceGuard::Role::primary);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MERROW_TEST_INSTANCE_SOCKET", socketIn(dir));
    env.insert("MERROW_TEST_INSTANCE_LINK", "tel:+380441234567");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceChild.ForwardsItsLink"});
    // The child blocks on the socket while this process serves it: keep the event loop running.
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000ms) || finish(child));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !primary.numbers.isEmpty(); }, 5000ms));
    EXPECT_EQ(primary.numbers, QStringList{"+380441234567"});
}

TEST(SingleInstanceGuard, SecondProgramStartHandsOverAndExits)
{
    const QString program = test::programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "merrow-desk is not built";
    test::ProgramHome folders;
    Primary primary(socketIn(folders.runtime));
    ASSERT_EQ(primary.role, SingleInstanceGuard::Role::primary);

    QProcess second;
    second.setProcessEnvironment(folders.environment());
    // The running program's store in the shared home folder. Its text is not a store the second
    // start could read: had it opened the store, it would have moved the file aside.
    const QString dataFolder = folders.dataFolder();
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QByteArray storeBytes = "the running instance's store";
    {
        QFile store(dataFolder + "/local_store.json");
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(storeBytes);
    }
    second.start(program, {"tel:+380441234567"});
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000ms) || finish(second))
        << "the second start did not exit";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !primary.numbers.isEmpty(); }, 5000ms));
    EXPECT_EQ(primary.numbers, QStringList{"+380441234567"});

    // It handed over before touching anything: the store is as it was and nothing was added.
    QFile store(dataFolder + "/local_store.json");
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), storeBytes);
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"local_store.json"});
}

TEST(ProgramProcess, SigtermFlushesAndExitsCleanlyAtOnce)
{
    const QString program = test::programPath();
    if (program.isEmpty())
        GTEST_SKIP() << "merrow-desk is not built";
    test::ProgramHome folders;
    QProcess app;
    app.setProcessEnvironment(folders.environment());
    app.start(program, {});
    const QString store = folders.dataFolder() + "/local_store.json";
    // Running: the single-instance socket is served and the store has been written once.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(store); }, 20000ms) || finish(app))
        << app.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 10000ms) || finish(app));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "SIGTERM ended the process without its close flow";
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(store));
}
