/*
 * Checks that a store file survives its writer being killed at random moments. The parent test
 * starts this same test program as a child that runs only the disabled writer test, and passes the
 * file path through an environment variable. The child prints a line after each flush; the parent
 * counts these lines, kills the child and then opens the file itself. The rounds share one file,
 * so the counter goes on growing from round to round.
 */
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "support/store_fixture.h"
#include "support/virtual_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace merrow;

namespace {

const char *pathVariable = "MERROW_STORE_KILL_PATH";
// Used by both processes, so that the parent opens the store under the same machine name as the
// child.
const QString machine = QStringLiteral("kill-test-machine");

// A store without the record counts as 0, which is where the first child starts.
long long storedCounter(EncryptedLocalStorage &store)
{
    auto json = store.get(QStringLiteral("counter"));
    return json ? json->at("n").get<long long>() : 0;
}

} // namespace

// Run by KilledStore.AlwaysLoadsAndKeepsFlushedWrites in a child process: writes the counter
// record 200 times (write-behind on the real event loop, then a flush) and reports each write that
// reached the disk, until it is killed.
TEST(DISABLED_KilledStoreChild, WritesUntilKilled)
{
    const QString path = qEnvironmentVariable(pathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "run by KilledStore.AlwaysLoadsAndKeepsFlushedWrites";
    EncryptedLocalStorage store(path, *TimeSource::system().timers, nullptr, [] { return machine; });
    store.init();
    // Continues from the last value on disk: if a killed child left 17, this one writes 18 next.
    long long n = storedCounter(store);
    std::printf("ready %lld\n", n);
    // Standard output to a pipe is buffered, so without this flush the parent would see the line
    // late.
    std::fflush(stdout);
    const std::string padding(3000, 'p');
    for (int i = 0; i < 200; ++i) {
        ++n;
        store.set(QStringLiteral("counter"), Json{{"n", n}, {"padding", padding}});
        store.set(QStringLiteral("other"), Json{{"n", -n}});
        QCoreApplication::processEvents();
        store.flush();
        // Printed only after flush() returns; a kill between the two leaves a write on disk that
        // was never reported.
        std::printf("flushed %lld\n", n);
        std::fflush(stdout);
    }
}

TEST(KilledStore, AlwaysLoadsAndKeepsFlushedWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local_store.json"));
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    // Shown with a failure, so that the same random choices can be made again.
    SCOPED_TRACE("seed " + std::to_string(seed));

    test::VirtualClock clock;
    test::VirtualTimers timers(clock);
    QString keyMaterial;
    long long totalWrites = 0;
    for (int round = 0; round < 40 && totalWrites < 200; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(pathVariable), path);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=DISABLED_KilledStoreChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));

        // Kill after a random number of completed writes, at a random moment of the next one.
        const int killAfter = std::uniform_int_distribution<int>(0, 30)(random);
        // Stays -1 if no write is reported, and then a counter of 0 also satisfies the check
        // below.
        long long lastFlushed = -1;
        int flushedHere = 0;
        bool ready = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for the ready line even when killAfter is 0. One read can bring several lines, so
        // flushedHere may end above killAfter.
        while ((!ready || flushedHere < killAfter) && child.state() == QProcess::Running
               && std::chrono::steady_clock::now() < deadline) {
            if (!child.canReadLine() && !child.waitForReadyRead(1000))
                continue;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("ready "))
                    ready = true;
                else if (line.startsWith("flushed ")) {
                    lastFlushed = line.mid(8).toLongLong();
                    ++flushedHere;
                }
            }
        }
        ASSERT_TRUE(ready) << "the child did not start writing";
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // A round without a reported write still counts as 1.
        totalWrites += std::max(flushedHere, 1);

        // The file is whole, the key material is the same, and every reported write is there.
        ASSERT_NO_THROW(KeyValueStore::readFile(path)) << "round " << round;
        EncryptedLocalStorage store(path, timers, nullptr, [] { return machine; });
        store.init();
        const QString ts = KeyValueStore::readFile(path)["ts"].get<std::string>().c_str();
        // The first round sets the value that later rounds must match.
        if (keyMaterial.isEmpty())
            keyMaterial = ts;
        EXPECT_EQ(ts, keyMaterial) << "round " << round << ": the store was reset";
        // At least, not equal: the child may have flushed 18 and been killed before reporting it,
        // with 17 the last line read.
        EXPECT_GE(storedCounter(store), lastFlushed) << "round " << round;
        if (auto other = store.get(QStringLiteral("other"))) {
            EXPECT_LE(other->at("n").get<long long>(), 0);
        }
    }
    EXPECT_GE(totalWrites, 200);
    // Temporary files of interrupted writes are cleared when the store is opened.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("local_store.json")});
}
