#include "support/server_crashes.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

// What the test main does with tests that fail while a server they started crashes: it runs them
// once more in a fresh process, and only them. The ServerCrashChild cases are that child's tests;
// they run only inside ServerCrashRunAgain's child processes.

namespace {

constexpr char kChildVariable[] = "MERROW_TEST_SERVER_CRASH_CHILD";
const QByteArray kKamailioCrash = " 0(31344) ALERT: <core> [main.c:774]: handle_sigs(): child process 31487 exited by "
                                  "a signal 11\n";

bool runningAgain()
{
    return qEnvironmentVariableIsSet("MERROW_TESTS_RUN_AGAIN");
}

class ServerCrashChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "run by ServerCrashRunAgain";
    }
};

} // namespace

TEST_F(ServerCrashChild, CrashesOnlyTheFirstTime)
{
    if (!runningAgain()) {
        EXPECT_TRUE(merrow::test::noteServerCrashIn(kKamailioCrash));
        FAIL() << "the server went away";
    }
}

TEST_F(ServerCrashChild, CrashesEveryTime)
{
    EXPECT_TRUE(merrow::test::noteServerCrashIn(kKamailioCrash));
    FAIL() << "the server went away";
}

TEST_F(ServerCrashChild, FailsWithoutACrash)
{
    EXPECT_FALSE(merrow::test::noteServerCrashIn("Listening on tls: 127.0.0.1\n"));
    if (!runningAgain())
        FAIL() << "a fault of ours";
}

TEST_F(ServerCrashChild, Passes)
{}

TEST(ServerCrashRunAgain, RunsOnlyTheTestsAServerCrashFailedOnceMore)
{
    struct Case {
        const char *filter;
        int exitCode;
        bool ranAgain;
    };
    const Case cases[] = {
        {"ServerCrashChild.CrashesOnlyTheFirstTime:ServerCrashChild.Passes", 0, true},
        {"ServerCrashChild.CrashesEveryTime", 1, true},
        {"ServerCrashChild.FailsWithoutACrash", 1, false},
        // A failure of our own beside the crash: the run fails as it stands.
        {"ServerCrashChild.CrashesOnlyTheFirstTime:ServerCrashChild.FailsWithoutACrash", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        // Sharding of the test that starts it would leave the child's filter half its tests.
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + c.filter});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), c.exitCode) << output.toStdString();
        EXPECT_EQ(output.contains("once more"), c.ranAgain) << output.toStdString();
        if (c.ranAgain) {
            // The second run holds the crashed tests alone.
            const QByteArray second = output.mid(output.indexOf("once more"));
            EXPECT_TRUE(second.contains("Running 1 test from 1 test suite")) << second.toStdString();
        }
    }
}
