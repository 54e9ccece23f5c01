#pragma once

#include "core/json_read.h"
#include "core/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace merrow {

// The backing file is not a JSON object of texts.
class KeyValueFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-user key-value store of texts behind the local store: a JSON object in one file.
// Reads come from memory; a write changes memory at once and reaches the disk shortly after
// (writes in one turn of the event loop are coalesced), and every pending write is flushed on
// quit and on destruction. The file is replaced atomically and readable by its owner only.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    // "local_store.json" in the application's data folder.
    static QString defaultPath();

    KeyValueStore(QString path, Timers &timers, QObject *parent = nullptr);
    ~KeyValueStore() override;

    // Reads the file (a missing file is an empty store). Throws KeyValueFormatError when the file
    // is malformed and std::runtime_error when it can't be read.
    void open();
    // The entries of the file at `path`, as open() reads them.
    static Json readFile(const QString &path);

    // Moves a malformed file aside as "<file>.bak" (replacing an older backup) so that the store
    // starts empty; gives the backup's path.
    static QString moveAside(const QString &path);

    const QString &path() const { return m_path; }
    std::optional<QString> value(const QString &key) const;
    QStringList keys() const;
    void setValue(const QString &key, const QString &value);
    void remove(const QString &key);
    void clear();

    // Writes pending changes now; false (logged) when the file can't be written. A failed write
    // stays pending and is tried again with the next change or flush.
    bool flush();
    bool hasPendingWrites() const { return m_dirty; }

private:
    void scheduleWrite();
    void removeStaleTemporaryFiles();

    QString m_path;
    Timers &m_timers;
    Json m_entries = Json::object();
    bool m_dirty = false;
    Timer m_writeTimer;
};

} // namespace merrow
