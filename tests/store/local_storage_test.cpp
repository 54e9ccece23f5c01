/*
 * Exercises the encrypted and the plain key-value store, both kept in one JSON file, by writing
 * records, reopening the file and looking at its bytes. An encrypted store puts the salt st, the
 * key ts and the check tt first. Its records are readable only while these belong together and to
 * the machine id; otherwise the store is emptied and gets new ones. A change is visible to get at
 * once but reaches the disk later: on a zero-delay timer, on flush, on destruction or when the
 * application quits. The tests therefore bring about one of these before they inspect the file.
 */
#include "support/store_fixture.h"

#include "app/storage_checker.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "models/settings/settings.h"
#include "models/user.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace merrow;
using namespace merrow::test;

namespace {

// Keeps the order of the entries, so comparing with a list checks their sequence as well as their
// presence.
QStringList keysOf(const Json &json)
{
    QStringList keys;
    for (const auto &item : json.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// The store gives back only JSON objects, so a bare text has to be wrapped to be readable again.
Json record(const char *text)
{
    return Json{{"value", text}};
}

} // namespace

using EncryptedStore = StoreFixture;
using PlainStore = StoreFixture;
using KeyValueFile = StoreFixture;

TEST_F(EncryptedStore, FreshStoreCreatesSaltKeyAndCheckInThatOrderBeforeAnyRecord)
{
    auto store = openEncrypted();
    // The key material is on disk at once, before any record is written.
    EXPECT_EQ(keysOf(fileJson()), (QStringList{"st", "ts", "tt"}));
    const Json file = fileJson();
    // 32 hex digits are 16 bytes of salt.
    EXPECT_TRUE(QString::fromStdString(file["st"]).contains(QRegularExpression("^[0-9a-f]{32}$")));
    // The key has 32 bytes, which base64 turns into 44 characters: 11 groups of 4, the last one
    // padded.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(file["ts"])).size(), 32);
    EXPECT_EQ(QString::fromStdString(file["ts"]).size(), 44);

    store->set("settings", record("one"));
    store->flush();
    EXPECT_EQ(keysOf(fileJson()).mid(0, 3), (QStringList{"st", "ts", "tt"}));
    EXPECT_EQ(fileJson().size(), 4u);
}

TEST_F(EncryptedStore, RestartKeepsTheKeyMaterialAndReadsTheRecords)
{
    {
        auto store = openEncrypted();
        store->set("settings", record("kept"));
        store->set("_user", record("me"));
    } // destruction flushes pending writes
    // Read after the first store is gone, so that its records are in the file. The second opening
    // must leave the three entries as they are, since a new key or salt would make the existing
    // records unreadable.
    const Json before = fileJson();

    auto store = openEncrypted();
    EXPECT_EQ(store->get("settings"), record("kept"));
    EXPECT_EQ(store->get("_user"), record("me"));
    EXPECT_FALSE(store->get("app_info"));
    const Json after = fileJson();
    for (const char *key : {"st", "ts", "tt"})
        EXPECT_EQ(after[key], before[key]) << key;
}

TEST_F(EncryptedStore, GetRightAfterSetSeesTheRecordBeforeItReachesTheDisk)
{
    auto store = openEncrypted();
    store->set("settings", record("new"));
    EXPECT_EQ(store->get("settings"), record("new"));
    // The three entries are the salt, key and check; the new record exists only in memory so far.
    EXPECT_EQ(fileJson().size(), 3u) << "written before the write-behind ran";

    // Writes in one turn are coalesced and reach the disk when the zero-delay timer runs.
    store->set("settings", record("newer"));
    // Removing a record that was never written must not add an entry, so the count after the timer
    // is 3 + 1 = 4.
    store->remove("_user");
    m_timers.runDue();
    EXPECT_EQ(fileJson().size(), 4u);
    // A second store on the same file sees only what is on disk, so this shows that the later of
    // the two writes was the one saved.
    EXPECT_EQ(openEncrypted()->get("settings"), record("newer"));
}

TEST_F(EncryptedStore, PendingWritesAreFlushedWhenTheApplicationQuits)
{
    auto store = openEncrypted();
    store->set("settings", record("at quit"));
    ASSERT_EQ(fileJson().size(), 3u);
    // Invoking the signal by name with a direct connection runs the connected slots before the
    // call returns, and the application goes on running for the other tests.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(fileJson().size(), 4u);
}

// The machine id takes part in unlocking the store. Opened under another id, the file loses its
// record, and both key and salt are made anew.
TEST_F(EncryptedStore, AStoreOfAnotherMachineIsEmptied)
{
    {
        auto store = openEncrypted(QStringLiteral("machine-A"));
        store->set("_user", record("someone"));
    }
    const Json before = fileJson();
    auto store = openEncrypted(QStringLiteral("machine-B"));
    EXPECT_FALSE(store->get("_user"));
    const Json after = fileJson();
    EXPECT_EQ(keysOf(after), (QStringList{"st", "ts", "tt"}));
    EXPECT_NE(after["ts"], before["ts"]);
    EXPECT_NE(after["st"], before["st"]);
}

TEST_F(EncryptedStore, MissingOrUnreadableKeyMaterialEmptiesTheStore)
{
    // Each row damages one of the three entries. The last key has the right length and encoding,
    // so it can be found out only by its failing to fit the rest of the store.
    const std::vector<std::pair<const char *, std::function<void(Json &)>>> damages = {
        {"no check", [](Json &j) { j.erase("tt"); }},
        {"empty check", [](Json &j) { j["tt"] = ""; }},
        {"check not base64", [](Json &j) { j["tt"] = "***"; }},
        {"no key", [](Json &j) { j.erase("ts"); }},
        {"key not base64", [](Json &j) { j["ts"] = "not base64!"; }},
        {"short key", [](Json &j) { j["ts"] = "c2hvcnQ="; }},
        {"no salt", [](Json &j) { j.erase("st"); }},
        {"salt not hex", [](Json &j) { j["st"] = "zz"; }},
        {"key of another store", [](Json &j) { j["ts"] = QByteArray(32, 'k').toBase64().toStdString(); }},
    };
    for (const auto &[name, damage] : damages) {
        // Without the file each round starts from a new store, so the damage of one row can't
        // carry over to the next.
        QFile::remove(path());
        // The temporary store is destroyed at the end of this statement, which flushes the record
        // before the file is read.
        openEncrypted()->set("settings", record("lost"));
        Json file = fileJson();
        damage(file);
        writeFile(QByteArray::fromStdString(file.dump()));
        auto store = openEncrypted();
        EXPECT_FALSE(store->get("settings")) << name;
        EXPECT_EQ(keysOf(fileJson()), (QStringList{"st", "ts", "tt"})) << name;
        // An emptied store must be usable at once, without being opened again.
        store->set("settings", record("fresh"));
        EXPECT_EQ(store->get("settings"), record("fresh")) << name;
    }
}

TEST_F(EncryptedStore, OneUnreadableRecordReadsAsNoneAndLeavesTheOthers)
{
    {
        auto store = openEncrypted();
        store->set("settings", record("first"));
        store->set("_user", record("second"));
        store->set("app_info", record("third"));
    }
    Json file = fileJson();
    const QStringList keys = keysOf(file);
    // Three entries of key material and three records. The indexes 3 to 5 below depend on this.
    ASSERT_EQ(keys.size(), 6);
    // Entries follow the order of the writes: settings, _user, app_info.
    std::string corrupted = file[keys[3].toStdString()];
    // Choosing between A and B makes sure that the character really changes, whatever it was.
    corrupted[20] = corrupted[20] == 'A' ? 'B' : 'A';
    file[keys[3].toStdString()] = corrupted;
    // A value moved to another entry does not authenticate there.
    file[keys[4].toStdString()] = file[keys[5].toStdString()];
    writeFile(QByteArray::fromStdString(file.dump()));

    auto store = openEncrypted();
    // The altered record and the one holding a foreign value both read as none. In particular
    // _user must not return "third", the content of the entry it was copied from.
    EXPECT_FALSE(store->get("settings"));
    EXPECT_FALSE(store->get("_user"));
    EXPECT_EQ(store->get("app_info"), record("third"));
}

// The array is accepted by set, but get returns only objects, even straight from memory.
TEST_F(EncryptedStore, ARecordThatIsNotAnObjectReadsAsNone)
{
    auto store = openEncrypted();
    store->set("settings", Json::array({1, 2}));
    EXPECT_FALSE(store->get("settings"));
}

TEST_F(EncryptedStore, NoRecordOrPasswordIsInClearTextInTheFile)
{
    User user;
    user.username = QStringLiteral("olena@example.test");
    user.password = QStringLiteral("Tr1cky-Passw0rd");
    user.qelPassword = QStringLiteral("sip-Secret-42");
    user.kongAuthKey = QStringLiteral("kong-key-9f3a");
    Settings settings;
    settings.voIPSettings.userSTUNServer = QStringLiteral("stun.example.test:3478");
    {
        auto store = openEncrypted(QStringLiteral("machine-id-0123456789"));
        UserDataProvider(*store).setUser(user);
        SettingsDataProvider(*store).setSettings(settings);
        store->set("app_info", record("build-info-text"));
    }
    const QByteArray bytes = fileBytes();
    // Looks for fragments of values, for record and field names and for the machine id, since the
    // names of the entries have to be hidden as well as their contents.
    for (const char *clear : {"olena", "Tr1cky", "sip-Secret", "kong-key", "stun.example", "settings", "_user",
                              "app_info", "password", "username", "build-info", "machine-id", "ringtone"})
        EXPECT_FALSE(bytes.contains(clear)) << clear;
    // The id has to be the one used for writing, or opening would empty the store.
    EXPECT_EQ(UserDataProvider(*openEncrypted(QStringLiteral("machine-id-0123456789"))).getUser(), user);
}

TEST_F(EncryptedStore, TheFileIsReadableByItsOwnerOnly)
{
    openEncrypted()->set("settings", record("x"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

// With a keychain, ts holds a reference starting with "keychain:" and the 32 key bytes are kept
// outside the file.
TEST_F(EncryptedStore, KeepsTheKeyInTheKeychainWhenOneAnswers)
{
    InMemorySecretStore keychain;
    {
        auto store = openEncrypted(QStringLiteral("machine-A"), &keychain);
        store->set("settings", record("guarded"));
    }
    ASSERT_EQ(keychain.entries.size(), 1u);
    const QByteArray key = keychain.entries.begin()->second;
    EXPECT_EQ(key.size(), 32);
    const Json file = fileJson();
    EXPECT_EQ(keysOf(file).mid(0, 3), (QStringList{"st", "ts", "tt"}));
    EXPECT_TRUE(QString::fromStdString(file["ts"]).startsWith("keychain:"));
    // Searched in base64, the form in which the key would stand in the file if there were no
    // keychain.
    EXPECT_FALSE(fileBytes().contains(key.toBase64()));
    EXPECT_EQ(openEncrypted(QStringLiteral("machine-A"), &keychain)->get("settings"), record("guarded"));

    // The keychain lost the key: the store can't be read and starts again (with a new key).
    keychain.entries.clear();
    auto store = openEncrypted(QStringLiteral("machine-A"), &keychain);
    EXPECT_FALSE(store->get("settings"));
    EXPECT_EQ(keychain.entries.size(), 1u);
}

TEST_F(EncryptedStore, KeepsTheKeyInTheStoreWhenNoKeychainAnswers)
{
    InMemorySecretStore keychain;
    keychain.available = false;
    {
        auto store = openEncrypted(QStringLiteral("machine-A"), &keychain);
        store->set("settings", record("local"));
    }
    EXPECT_EQ(QString::fromStdString(fileJson()["ts"]).size(), 44);
    EXPECT_EQ(openEncrypted(QStringLiteral("machine-A"), &keychain)->get("settings"), record("local"));
    // A keychain that answers later leaves the existing store alone.
    keychain.available = true;
    EXPECT_EQ(openEncrypted(QStringLiteral("machine-A"), &keychain)->get("settings"), record("local"));
    // The existing key is not moved into the keychain: the store keeps using the one in its file.
    EXPECT_TRUE(keychain.entries.empty());
}

TEST_F(EncryptedStore, ReplacedKeychainKeyOfAnEmptiedStoreIsRemoved)
{
    InMemorySecretStore keychain;
    openEncrypted(QStringLiteral("machine-A"), &keychain);
    // The other machine id empties the store and a new key is made. One entry, not two, shows that
    // the old key was taken out of the keychain.
    openEncrypted(QStringLiteral("machine-B"), &keychain);
    EXPECT_EQ(keychain.entries.size(), 1u);
}

TEST_F(PlainStore, KeepsRecordsAsReadableJsonUnderTheirNames)
{
    {
        auto store = openPlain();
        store->set("settings", Settings::defaultState().toJson());
        EXPECT_EQ(store->get("settings"), Settings::defaultState().toJson());
    }
    // A record is stored as a text containing JSON, not as a nested object, hence the comparison
    // with dump().
    EXPECT_EQ(fileJson()["settings"], Settings::defaultState().toJson().dump());
    auto store = openPlain();
    store->remove("settings");
    EXPECT_FALSE(store->get("settings"));

    // The first value isn't JSON at all, and the second is JSON but not an object. Both read as
    // none and neither keeps the store from opening.
    writeFile(R"({"settings":"not json","_user":"[1]"})");
    auto again = openPlain();
    EXPECT_FALSE(again->get("settings"));
    EXPECT_FALSE(again->get("_user"));
}

// Both kinds of store can share a file. The plain one looks records up by their clear names, which
// the encrypted entries don't have, so it finds nothing and adds its own entry beside them.
TEST_F(PlainStore, OverAnEncryptedStoreFindsNoRecordsAndLeavesTheEncipheredEntriesAlone)
{
    {
        auto store = openEncrypted();
        store->set("_user", record("enciphered"));
    }
    const Json encrypted = fileJson();
    {
        auto plain = openPlain();
        EXPECT_FALSE(plain->get("_user"));
        EXPECT_FALSE(plain->get("settings"));
        plain->set("settings", record("plain"));
        EXPECT_EQ(plain->get("settings"), record("plain"));
    }
    const Json mixed = fileJson();
    for (const auto &item : encrypted.items())
        EXPECT_EQ(mixed[item.key()], item.value()) << item.key();
    // The encrypted store still reads its record afterwards.
    EXPECT_EQ(openEncrypted()->get("_user"), record("enciphered"));
}

TEST_F(KeyValueFile, AMalformedFileIsMovedAsideKeepingOneBackup)
{
    writeFile("{\"st\": \"trunc");
    // The check runs before a store is opened. Moving the file away leaves the path free, so that
    // the next store can start anew.
    StorageChecker::ensureInitialized(path());
    EXPECT_FALSE(QFile::exists(path()));
    QFile backup(path() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("{\"st\": \"trunc"));
    backup.close();

    // The next malformed file replaces the backup.
    writeFile(R"({"st": 5})");
    StorageChecker::ensureInitialized(path());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray(R"({"st": 5})"));
    // One file in the directory means that only the backup is left and that it was replaced, not
    // numbered.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1);

    // A good or missing file is left alone.
    StorageChecker::ensureInitialized(path());
    openEncrypted();
    const QByteArray good = fileBytes();
    StorageChecker::ensureInitialized(path());
    EXPECT_EQ(fileBytes(), good);
}

TEST_F(KeyValueFile, OpeningAMalformedFileWithoutTheCheckFails)
{
    // In turn: not an object, no content, bytes that aren't JSON, and a value that isn't text. The
    // third needs its length given, as it starts with a zero byte that would otherwise end the
    // string.
    for (const QByteArray &bad :
         {QByteArray("[]"), QByteArray(""), QByteArray("\x00\x01", 2), QByteArray("{\"a\":{}}")}) {
        writeFile(bad);
        // The constructor stands outside the EXPECT_THROW, so it must not throw; the file is
        // judged in init().
        EncryptedLocalStorage store(path(), m_timers, nullptr, [] { return QStringLiteral("m"); });
        EXPECT_THROW(store.init(), KeyValueFormatError) << bad.toStdString();
    }
}
