#pragma once

#include "data_providers/store_data_providers/local_storages/key_value_store.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"

#include <memory>

namespace merrow {

// Debug store: every record is kept as plain JSON text under its own name.
class PreferencesLocalStorage final : public LocalStorage {
public:
    PreferencesLocalStorage(QString path, Timers &timers);
    ~PreferencesLocalStorage() override;

    void init() override;
    std::optional<Json> get(const QString &name) override;
    void set(const QString &name, const Json &value) override;
    void remove(const QString &name) override;
    void flush() override;

private:
    QString m_path;
    Timers &m_timers;
    std::unique_ptr<KeyValueStore> _shared;
};

} // namespace merrow
