#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"

#include "core/app_logs.h"

namespace merrow {

PreferencesLocalStorage::PreferencesLocalStorage(QString path, Timers &timers)
    : m_path(std::move(path)), m_timers(timers)
{}

PreferencesLocalStorage::~PreferencesLocalStorage() = default;

void PreferencesLocalStorage::init()
{
    log().d(QStringLiteral("PreferencesLocalStorage:init"));
    auto store = std::make_unique<KeyValueStore>(m_path, m_timers);
    store->open();
    QObject::connect(store.get(), &KeyValueStore::saveFailed, [this] { reportSaveFailure(); });
    _shared = std::move(store);
}

std::optional<Json> PreferencesLocalStorage::get(const QString &name)
{
    log().d(QStringLiteral("PreferencesLocalStorage:get"));
    try {
        if (!_shared)
            throw std::logic_error("the store is not open");
        auto text = _shared->value(name);
        if (!text)
            return std::nullopt;
        return recordFromText(text->toUtf8());
    } catch (...) {
        log().e(QStringLiteral("PreferencesLocalStorage:get"), std::current_exception());
        return std::nullopt;
    }
}

void PreferencesLocalStorage::set(const QString &name, const Json &value)
{
    log().d(QStringLiteral("PreferencesLocalStorage:set"));
    try {
        if (!_shared)
            throw std::logic_error("the store is not open");
        _shared->setValue(name, QString::fromStdString(value.dump()));
    } catch (...) {
        log().e(QStringLiteral("PreferencesLocalStorage:set"), std::current_exception());
    }
}

void PreferencesLocalStorage::remove(const QString &name)
{
    log().d(QStringLiteral("PreferencesLocalStorage:remove"));
    if (!_shared) {
        log().e(QStringLiteral("PreferencesLocalStorage:remove"), QStringLiteral("the store is not open"));
        return;
    }
    _shared->remove(name);
}

void PreferencesLocalStorage::flush()
{
    if (_shared)
        _shared->flush();
}

} // namespace merrow
