#include "core/process_exit.h"
#include "support/child_process.h"
#include "support/server_crashes.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

// Set in the process that runs the tests a server crash failed: it never runs them a third time.
constexpr char kRunAgainVariable[] = "MERROW_TESTS_RUN_AGAIN";

// Sorts the failed tests: those that failed while a server they started crashed, and the others.
class FailedTests : public ::testing::EmptyTestEventListener {
public:
    QStringList withServerCrash;
    QStringList others;

    void OnTestStart(const ::testing::TestInfo &) override { m_crashesBefore = merrow::test::serverCrashesSoFar(); }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (!test.result()->Failed())
            return;
        const QString name = QStringLiteral("%1.%2").arg(test.test_suite_name(), test.name());
        (merrow::test::serverCrashesSoFar() > m_crashesBefore ? withServerCrash : others) << name;
    }

private:
    int m_crashesBefore = 0;
};

// Runs `tests` once more in a fresh process of this program: the same arguments, the home folder
// and environment this process was started with, no sharding (the filter picks the tests).
int runAgain(const QStringList &tests, QStringList arguments, const QByteArray &startHome, bool ownHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    if (ownHome) {
        environment.remove(QStringLiteral("MERROW_TEST_HOME"));
        if (startHome.isNull())
            environment.remove(QStringLiteral("HOME"));
        else
            environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(startHome));
    }
    environment.insert(QString::fromLatin1(kRunAgainVariable), QStringLiteral("1"));
    arguments << QStringLiteral("--gtest_filter=") + tests.join(u':');

    QProcess again;
    // No limit of its own: CTest's time limit ends this process, and the child with it.
    merrow::test::endWithParent(again);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.setProcessEnvironment(environment);
    again.start(QCoreApplication::applicationFilePath(), arguments);
    if (!again.waitForStarted(10000) || !again.waitForFinished(-1))
        return 1;
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    merrow::leaveOpenSslStateToProcessExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray startHome = qgetenv("HOME");
    // CTest runs test processes side by side: each gets a home folder of its own, so the files one
    // test writes (store, logs, sockets) are never touched by another. Child processes a test
    // starts inherit it and share their parent's files.
    std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("MERROW_TEST_HOME")) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/merrow-test-home-XXXXXX"));
        if (home->isValid()) {
            qputenv("HOME", home->path().toLocal8Bit());
            qputenv("MERROW_TEST_HOME", home->path().toLocal8Bit());
        }
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Quendrova");
    QCoreApplication::setApplicationName("merrow-desk-tests");
    ::testing::InitGoogleTest(&argc, argv);
    auto *failed = new FailedTests; // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(failed);
    const int result = RUN_ALL_TESTS();

    // A run whose only failures came with a crash of a server the tests started (see server_crashes.h)
    // says nothing of this program: those tests run once more, and their second run decides.
    const bool onlyServerCrashes = result != 0 && !failed->withServerCrash.isEmpty() && failed->others.isEmpty()
        && !::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
    if (!onlyServerCrashes || qEnvironmentVariableIsSet(kRunAgainVariable))
        return result;
    std::cout << "\nA server these tests started crashed while " << failed->withServerCrash.join(", ").toStdString()
              << " ran (its output above says which process and signal); running "
              << (failed->withServerCrash.size() == 1 ? "it" : "them") << " once more.\n"
              << std::endl;
    return runAgain(failed->withServerCrash, arguments, startHome, home && home->isValid());
}
