// libFuzzer target for the store file (build/fuzz, scripts/fuzz): the bytes of "local_store.json" opened
// by the plain store and then by the encrypted one, and every record read from it as start-up reads
// them. A malformed file is moved aside as the application does; nothing else may fail.
#include "core/app_version.h"
#include "core/clock.h"
#include "data_providers/store_data_providers/local_storages/encrypted_local_storage.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "fuzz_support.h"
#include "models/settings/settings.h"
#include "models/user.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace merrow;

namespace {

std::unique_ptr<QTemporaryDir> folder;

// The seeds of the encrypted store were written on this machine identifier.
QString machine()
{
    return QStringLiteral("fuzz-machine");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
}

void readRecords(LocalStorage &storage)
{
    (void)readRecord(storage, "settings", QStringLiteral("fuzz:settings"), &Settings::fromJson);
    (void)readRecord(storage, "_user", QStringLiteral("fuzz:user"), &User::fromJson);
    (void)readRecord(storage, "app_info", QStringLiteral("fuzz:app_info"), &AppInfo::fromJson);
}

template <class Storage>
void open(Storage &storage)
{
    try {
        storage.init();
    } catch (const KeyValueFormatError &) {
        return; // start-up moves the file aside before the store opens it
    }
    readRecords(storage);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    folder = std::make_unique<QTemporaryDir>();
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = folder->filePath(QStringLiteral("local_store.json"));
    const QByteArray input = fuzz::bytes(data, size);
    Timers &timers = *TimeSource::system().timers;

    write(path, input);
    {
        PreferencesLocalStorage plain(path, timers);
        open(plain);
    }
    write(path, input);
    {
        EncryptedLocalStorage encrypted(path, timers, nullptr, machine);
        open(encrypted);
    }
    return 0;
}
