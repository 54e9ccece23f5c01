#pragma once

#include "models/json_read.h"

#include <QString>

#include <optional>

namespace merrow {

// The store of JSON records ("settings", "_user", "app_info"). One instance lives for the whole
// process and is shared by every store data provider.
class LocalStorage {
public:
    virtual ~LocalStorage() = default;

    // Opens the store. Throws when it can't be opened (start-up then ends).
    virtual void init() = 0;
    // The record as a JSON object, or none when absent or unreadable. Synchronous, from memory.
    virtual std::optional<Json> get(const QString &name) = 0;
    // Stores the record; reaches the disk shortly after. Failures are logged, never thrown.
    virtual void set(const QString &name, const Json &value) = 0;
    // Removes the record. Failures are logged, never thrown.
    virtual void remove(const QString &name) = 0;
    // Writes pending changes to disk now (they are also written on quit).
    virtual void flush() = 0;
};

} // namespace merrow
