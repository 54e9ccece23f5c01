// The store file when the disk refuses writes, when it is found with loose modes, and when it or a
// record holds more nesting than any real one.
#include "support/store_fixture.h"

#include "app/storage_checker.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "support/log_capture.h"

#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace merrow;
using namespace merrow::test;

namespace {

Json valueRecord(const char *text)
{
    return Json{{"value", text}};
}

int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// The process may not make files bigger than a few bytes, as on a full disk (writes fail with
// EFBIG instead of ENOSPC, and no signal is raised).
class FullDisk {
public:
    FullDisk()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit tiny = m_old;
        tiny.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The store's folder is read-only (0500). Root passes over folder modes, so a test run as root
// also checks files as an ordinary user for the while (for this thread only).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder))
    {
        ::chmod(QFile::encodeName(m_folder).constData(), 0500);
        if (::geteuid() == 0)
            ::setfsuid(65534);
    }
    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
        ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    }

private:
    QString m_folder;
};

} // namespace

using StoreWriteFailure = StoreFixture;
using StoreFileModes = StoreFixture;
using StoreNesting = StoreFixture;

TEST_F(StoreWriteFailure, AFailedWriteKeepsTheOldFileAndIsRetriedOnTheWriteTimer)
{
    bool refuse = false;
    int attempts = 0;
    const auto writer = [&](const QString &file, const QByteArray &bytes, QString &error) {
        ++attempts;
        if (refuse) {
            error = QStringLiteral("No space left on device");
            return false;
        }
        return KeyValueStore::replaceFile(file, bytes, error);
    };
    LogCapture logs;
    KeyValueStore store(path(), m_timers, nullptr, writer);
    int told = 0;
    QObject::connect(&store, &KeyValueStore::saveFailed, [&] { ++told; });
    store.open();
    store.setValue("a", "old");
    ASSERT_TRUE(store.flush());
    const QByteArray old = fileBytes();

    refuse = true;
    store.setValue("a", "new");
    m_timers.runDue();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(fileBytes(), old);
    EXPECT_TRUE(store.hasPendingWrites());
    EXPECT_TRUE(store.isFailing());
    EXPECT_EQ(store.value("a"), "new");

    // Later changes wait for the retry instead of hammering a full disk.
    store.setValue("b", "also new");
    m_timers.runDue();
    EXPECT_EQ(attempts, 2);
    m_timers.advance(KeyValueStore::retryDelay - Millis(1));
    EXPECT_EQ(attempts, 2);
    m_timers.advance(Millis(1));
    EXPECT_EQ(attempts, 3);
    m_timers.advance(KeyValueStore::retryDelay * 3);
    EXPECT_EQ(attempts, 6);
    EXPECT_EQ(told, 1) << "the manager is told once, not at every retry";
    EXPECT_EQ(logs.warnings(QStringLiteral("KeyValueStore:flush")), 1);
    EXPECT_EQ(logs.warnings(QStringLiteral("No space left on device")), 1);

    refuse = false;
    m_timers.advance(KeyValueStore::retryDelay);
    EXPECT_FALSE(store.hasPendingWrites());
    EXPECT_FALSE(store.isFailing());
    EXPECT_EQ(fileJson(), (Json{{"a", "new"}, {"b", "also new"}}));
    EXPECT_EQ(m_timers.pending(), 0u);

    // A new run of failures after a good write is told again.
    refuse = true;
    store.setValue("a", "newer");
    m_timers.runDue();
    EXPECT_EQ(told, 2);
    refuse = false;
}

TEST_F(StoreWriteFailure, AFullDiskOrReadOnlyFolderKeepsTheStoreAndItsChanges)
{
    const QString folder = m_dir.path();
    // Each makes the disk refuse writes while the object it gives lives.
    const std::vector<std::pair<const char *, std::function<std::shared_ptr<void>()>>> refusals = {
        {"full disk", [] { return std::make_shared<FullDisk>(); }},
        {"read-only folder", [folder] { return std::make_shared<ReadOnlyFolder>(folder); }},
    };
    for (const auto &[name, refuse] : refusals) {
        SCOPED_TRACE(name);
        QFile::remove(path());
        openEncrypted()->set("settings", valueRecord("before"));
        const QByteArray before = fileBytes();
        ASSERT_FALSE(before.isEmpty());

        int told = 0;
        {
            auto store = openEncrypted();
            store->setSaveFailureHandler([&] { ++told; });
            auto refusal = refuse();
            store->set("settings", valueRecord("after"));
            store->set("_user", valueRecord("me"));
            m_timers.runDue();
            m_timers.advance(KeyValueStore::retryDelay);
            store->flush();
            EXPECT_EQ(told, 1);
            EXPECT_EQ(store->get("settings"), valueRecord("after"));
            refusal.reset();
            EXPECT_TRUE(fileBytes() == before) << "the old store was replaced";
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "a temporary file was left";

            // The kept changes reach the disk on the next retry once the disk takes them.
            m_timers.advance(KeyValueStore::retryDelay);
            EXPECT_NE(fileBytes(), before);
        }
        auto reopened = openEncrypted();
        EXPECT_EQ(reopened->get("settings"), valueRecord("after"));
        EXPECT_EQ(reopened->get("_user"), valueRecord("me"));

        // Quitting while the disk refuses: the next start finds the old store, not an empty one.
        {
            auto store = openEncrypted();
            auto refusal = refuse();
            store->set("settings", valueRecord("lost at quit"));
            store.reset();
        }
        EXPECT_EQ(openEncrypted()->get("settings"), valueRecord("after"));
    }
}

TEST_F(StoreFileModes, TheStoreAndItsBackupAreMadeOwnerOnlyWhenOpened)
{
    openEncrypted()->set("settings", valueRecord("x"));
    QFile::copy(path(), path() + ".bak");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path() + ".bak").constData(), 0666), 0);
    auto store = openEncrypted();
    EXPECT_EQ(modeOf(path()), 0600);
    EXPECT_EQ(modeOf(path() + ".bak"), 0600);
    EXPECT_EQ(store->get("settings"), valueRecord("x"));

    // A malformed file moved aside keeps no looser mode either.
    writeFile("{ broken");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    StorageChecker::ensureInitialized(path());
    openPlain();
    EXPECT_EQ(modeOf(path() + ".bak"), 0600);
}

TEST_F(StoreFileModes, TheDebugLogIsReadableByItsOwnerOnly)
{
    const QString logPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/appLogs.txt";
    {
        QDir().mkpath(QFileInfo(logPath).absolutePath());
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::Append));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(logPath).constData(), 0644), 0);
    LogCapture logs; // debug mode: opens the log file
    EXPECT_EQ(modeOf(logPath), 0600);
    EXPECT_EQ(logs.warnings(), 0);
}

TEST_F(StoreFileModes, WithoutAKeychainItIsLoggedOnceThatTheKeyIsBesideTheData)
{
    InMemorySecretStore answering;
    InMemorySecretStore silent;
    silent.available = false;
    const struct {
        const char *name;
        SecretStore *secrets;
        int warnings;
    } cases[] = {
        {"no keychain", nullptr, 1}, {"keychain that does not answer", &silent, 1}, {"keychain", &answering, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        LogCapture logs;
        auto store = openEncrypted(QStringLiteral("machine-A"), c.secrets);
        store->set("settings", valueRecord("x"));
        store->flush();
        EXPECT_EQ(logs.warnings(QStringLiteral("store key")), c.warnings);
        EXPECT_EQ(logs.warnings(), c.warnings);
    }
}

TEST_F(StoreNesting, DeepNestingIsMalformedAndMovedAside)
{
    const auto nested = [](int lists) {
        return std::string(std::size_t(lists), '[') + std::string(std::size_t(lists), ']');
    };

    // A record may nest up to the limit (its object is the first level); deeper reads as none.
    writeFile(QByteArray::fromStdString(Json{{"settings", "{\"a\":" + nested(maxJsonDepth - 1) + "}"},
                                             {"_user", "{\"a\":" + nested(maxJsonDepth) + "}"},
                                             {"app_info", "{\"a\":" + nested(100000) + "}"}}
                                            .dump()));
    {
        LogCapture logs;
        auto store = openPlain();
        EXPECT_TRUE(store->get("settings"));
        EXPECT_FALSE(store->get("_user"));
        EXPECT_FALSE(store->get("app_info"));
        EXPECT_EQ(logs.errors(QStringLiteral("deeper than 64")), 2);
    }

    // The file itself nested 100,000 deep: refused and moved aside at start-up.
    const QByteArray deepFile = QByteArray::fromStdString("{\"st\":" + nested(100000) + "}");
    writeFile(deepFile);
    EncryptedLocalStorage unchecked(path(), m_timers, nullptr, [] { return QStringLiteral("m"); });
    EXPECT_THROW(unchecked.init(), KeyValueFormatError);
    StorageChecker::ensureInitialized(path());
    EXPECT_FALSE(QFile::exists(path()));
    QFile backup(path() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), deepFile);
}
