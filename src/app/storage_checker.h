#pragma once

#include <QString>

namespace merrow {

// Makes sure the key-value store behind the local store can be opened before either store is
// chosen: a malformed backing file is moved aside (one backup kept) so the store starts empty.
// Any other failure (the file can't be read) is thrown.
class StorageChecker {
public:
    static void ensureInitialized(const QString &path);
};

} // namespace merrow
