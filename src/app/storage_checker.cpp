#include "app/storage_checker.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/key_value_store.h"

namespace merrow {

void StorageChecker::ensureInitialized(const QString &path)
{
    log().d(QStringLiteral("StorageChecker:ensureInitialized"));
    try {
        KeyValueStore::readFile(path);
    } catch (const KeyValueFormatError &) {
        log().e(QStringLiteral("StorageChecker:ensureInitialized"), std::current_exception());
        const QString backup = KeyValueStore::moveAside(path);
        log().w(QStringLiteral("StorageChecker:ensureInitialized"),
                backup.isEmpty() ? QStringLiteral("the malformed store could not be kept; it was removed")
                                 : QStringLiteral("the malformed store was moved to ") + backup);
    }
}

} // namespace merrow
