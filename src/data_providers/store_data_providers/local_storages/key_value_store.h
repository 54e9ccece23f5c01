#pragma once

#include "core/clock.h"
#include "core/json_read.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
// A write that fails (full disk, read-only folder) keeps the old file and the pending changes and
// is tried again every retryDelay; saveFailed() tells about it once.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    // Replaces the file at `path` with `bytes` or leaves it as it was; false with `error` set then.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &bytes, QString &error)>;
    // The writer used unless a test gives another.
    static bool replaceFile(const QString &path, const QByteArray &bytes, QString &error);

    // How long a failed write waits before it is tried again.
    static constexpr Millis retryDelay{15'000};

    // "local_store.json" in the application's data folder.
    static QString defaultPath();

    KeyValueStore(QString path, Timers &timers, QObject *parent = nullptr, FileWriter writer = &replaceFile);
    ~KeyValueStore() override;

    // Reads the file (a missing file is an empty store) and makes it and its backup readable by
    // the owner only. Throws KeyValueFormatError when the file is malformed and std::runtime_error
    // when it can't be read.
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

    // Writes pending changes now; false when the file can't be written. A failed write stays
    // pending and is tried again after retryDelay, or sooner with the next flush.
    bool flush();
    bool hasPendingWrites() const { return m_dirty; }
    // The last write failed and its changes are not on disk yet.
    bool isFailing() const { return m_failing; }

signals:
    // Writing has started to fail (the first failure, or the first after a write that succeeded).
    void saveFailed();

private:
    void scheduleWrite();
    void removeStaleTemporaryFiles();

    QString m_path;
    Timers &m_timers;
    FileWriter m_writer;
    Json m_entries = Json::object();
    bool m_dirty = false;
    bool m_failing = false;
    Timer m_writeTimer;
};

} // namespace merrow
