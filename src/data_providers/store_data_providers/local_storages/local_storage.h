#pragma once

#include "core/app_logs.h"
#include "core/json_read.h"

#include <QString>

#include <functional>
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

    // `handler` runs when stored changes can't be written (full disk, read-only folder): once, and
    // again only after a write succeeded in between. The changes stay in memory and are tried again,
    // so the manager only needs to hear that settings are not being saved.
    void setSaveFailureHandler(std::function<void()> handler) { m_saveFailureHandler = std::move(handler); }

protected:
    void reportSaveFailure() const
    {
        if (m_saveFailureHandler)
            m_saveFailureHandler();
    }

private:
    std::function<void()> m_saveFailureHandler;
};

// A stored record's JSON text as an object; throws when it is not JSON or not an object.
template <class Bytes>
Json recordFromText(const Bytes &text)
{
    Json json = parseJsonText(text);
    if (!json.is_object())
        throw std::runtime_error("the record is not a JSON object");
    return json;
}

// The record `name` read with `read` (a record's fromJson); none when it is absent or can't be
// read, which is logged under `label`.
template <class Read>
auto readRecord(LocalStorage &storage, const char *name, const QString &label, Read read)
    -> std::optional<decltype(read(std::declval<const Json &>()))>
{
    log().d(label);
    try {
        if (auto json = storage.get(QString::fromLatin1(name)))
            return read(*json);
    } catch (...) {
        log().e(label, std::current_exception());
    }
    return std::nullopt;
}

} // namespace merrow
