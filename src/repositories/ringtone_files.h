#pragma once

#include <QString>
#include <QtGlobal>

namespace merrow {

// The manager's own ringtones: copies of picked audio files kept in the program's ringtone folder
// under their base names. Only these copies are ever played or removed; the picked files are
// never touched.
class RingtoneFiles {
public:
    // The largest file taken as a ringtone: copying it must not hold up the window.
    static constexpr qint64 kMaxSize = 50 * 1024 * 1024;

    explicit RingtoneFiles(QString folder) : m_folder(std::move(folder)) {}

    const QString &folder() const { return m_folder; }

    // Copies `picked` into the folder under its own base name, replacing an earlier copy of that
    // name, and returns the name. A picked file that already is the folder's copy stays as it is.
    // Throws std::runtime_error with a text for the manager when the copy cannot be made; the
    // earlier copy of the name then stays.
    QString copyIn(const QString &picked) const;
    // Removes the folder's copy named `name`; a missing copy is no error. Anything but a base name
    // removes nothing. Throws std::runtime_error when the copy exists and cannot be removed.
    void remove(const QString &name) const;

private:
    QString m_folder;
};

} // namespace merrow
