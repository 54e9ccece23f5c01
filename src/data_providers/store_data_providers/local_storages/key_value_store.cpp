#include "data_providers/store_data_providers/local_storages/key_value_store.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace merrow {

QString KeyValueStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/local_store.json");
}

KeyValueStore::KeyValueStore(QString path, Timers &timers, QObject *parent, FileWriter writer)
    : QObject(parent), m_path(std::move(path)), m_timers(timers), m_writer(std::move(writer))
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
}

KeyValueStore::~KeyValueStore()
{
    m_writeTimer.cancel();
    // Nobody is left to tell about a failure now; it is still logged.
    blockSignals(true);
    if (m_dirty)
        flush();
}

void KeyValueStore::open()
{
    // Whatever mode the files were found with (copied from elsewhere, made by an older version).
    for (const QString &file : {m_path, m_path + QStringLiteral(".bak")}) {
        if (QFile::exists(file) && !QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            log().w(QStringLiteral("KeyValueStore:open cannot make the file readable by its owner only: ") + file);
    }
    m_entries = readFile(m_path);
    m_dirty = false;
    removeStaleTemporaryFiles();
}

void KeyValueStore::removeStaleTemporaryFiles()
{
    // A write interrupted by a crash leaves its temporary file ("<file>.XXXXXX") beside the store.
    const QFileInfo info(m_path);
    const QRegularExpression temporary(QStringLiteral("^") + QRegularExpression::escape(info.fileName())
                                       + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

Json KeyValueStore::readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the key-value store " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    Json parsed;
    try {
        parsed = parseJsonText(file.readAll());
    } catch (const JsonTextError &error) {
        throw KeyValueFormatError("the key-value store " + path.toStdString() + " is malformed: " + error.what());
    }
    if (!parsed.is_object())
        throw KeyValueFormatError("the key-value store " + path.toStdString() + " is not a JSON object");
    for (const auto &item : parsed.items()) {
        if (!item.value().is_string())
            throw KeyValueFormatError("the key-value store " + path.toStdString()
                                      + " holds a value that is not a text");
    }
    return parsed;
}

QString KeyValueStore::moveAside(const QString &path)
{
    const QString backup = path + QStringLiteral(".bak");
    QFile::remove(backup);
    if (!QFile::rename(path, backup)) {
        // Can't keep it: the store must still start empty.
        QFile::remove(path);
        return {};
    }
    return backup;
}

std::optional<QString> KeyValueStore::value(const QString &key) const
{
    auto it = m_entries.find(toStd(key));
    if (it == m_entries.end())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QStringList KeyValueStore::keys() const
{
    QStringList keys;
    for (const auto &item : m_entries.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

void KeyValueStore::setValue(const QString &key, const QString &value)
{
    m_entries[toStd(key)] = toStd(value);
    scheduleWrite();
}

void KeyValueStore::remove(const QString &key)
{
    if (m_entries.erase(toStd(key)) > 0)
        scheduleWrite();
}

void KeyValueStore::clear()
{
    m_entries = Json::object();
    scheduleWrite();
}

void KeyValueStore::scheduleWrite()
{
    m_dirty = true;
    if (!m_writeTimer.isActive())
        m_writeTimer = m_timers.singleShot(Millis(0), this, [this] { flush(); });
}

bool KeyValueStore::replaceFile(const QString &path, const QByteArray &bytes, QString &error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so a full disk shows at write() and the old file is kept. Buffered, it shows only
    // at commit(), which then still puts the short temporary file in place of the store.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(bytes) == bytes.size()
        && file.error() == QFileDevice::NoError && file.commit();
    if (!written) {
        error = file.errorString();
        file.cancelWriting();
    }
    return written;
}

bool KeyValueStore::flush()
{
    m_writeTimer.cancel();
    if (!m_dirty)
        return true;
    const std::string text = m_entries.dump(-1, ' ', false, Json::error_handler_t::replace);
    QString error;
    if (!m_writer(m_path, QByteArray::fromStdString(text), error)) {
        if (!m_failing) {
            m_failing = true;
            log().w(
                QStringLiteral("KeyValueStore:flush the store can't be written; the changes are kept and tried again"),
                error);
            Q_EMIT saveFailed();
        } else {
            log().d(QStringLiteral("KeyValueStore:flush the store still can't be written"), error);
        }
        m_writeTimer = m_timers.singleShot(retryDelay, this, [this] { flush(); });
        return false;
    }
    if (m_failing) {
        m_failing = false;
        log().d(QStringLiteral("KeyValueStore:flush the store is written again"));
    }
    m_dirty = false;
    return true;
}

} // namespace merrow
