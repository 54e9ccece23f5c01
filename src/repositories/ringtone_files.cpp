/*
 * Copies picked audio files into the ringtone folder and removes them again. Both directions
 * accept only a base name, which keeps each path built here directly inside the folder. Failures
 * leave as exceptions whose text names the file, and a copy becomes visible under its name only
 * once it is whole.
 */
#include "repositories/ringtone_files.h"

#include "core/app_logs.h"
#include "repositories/general_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace merrow {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

[[noreturn]] void failTooLarge(const QString &picked)
{
    fail(QStringLiteral("The file is too large for a ringtone (at most 50 MB): ") + picked);
}

} // namespace

QString RingtoneFiles::copyIn(const QString &picked) const
{
    const QFileInfo source(picked);
    const QString name = source.fileName();
    if (!GeneralPlayer::isBaseName(name) || !source.isFile())
        fail(QStringLiteral("Cannot read the file ") + picked);
    // Checked before the folder is created or anything is opened; a file of exactly 52,428,800
    // bytes still passes.
    if (source.size() > kMaxSize)
        failTooLarge(picked);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        fail(QStringLiteral("Cannot create the folder ") + m_folder);
    const QString target = QDir(m_folder).filePath(name);
    const QFileInfo targetInfo(target);
    // Canonical paths see through symbolic links and relative spellings, so the copy is never read
    // and replaced by itself.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath())
        return name; // the picked file is our copy already

    QFile in(picked);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read the file ") + picked + QStringLiteral(": ") + in.errorString());
    // Written beside the target and put in its place only when complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write the file ") + target + QStringLiteral(": ") + out.errorString());
    char buffer[64 * 1024];
    // Copies in blocks of up to 64 KiB; a read of 0 bytes ends the loop. Each exception thrown
    // from here leaves the output uncommitted, so QSaveFile discards its temporary file and an
    // earlier copy survives.
    for (qint64 copied = 0;;) {
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0)
            fail(QStringLiteral("Cannot read the file ") + picked + QStringLiteral(": ") + in.errorString());
        if (read == 0)
            break;
        copied += read;
        if (copied > kMaxSize) // grew while being copied
            failTooLarge(picked);
        if (out.write(buffer, read) != read)
            fail(QStringLiteral("Cannot write the file ") + target + QStringLiteral(": ") + out.errorString());
    }
    // Buffered write errors can surface only here, so the result decides whether the copy exists.
    if (!out.commit())
        fail(QStringLiteral("Cannot write the file ") + target + QStringLiteral(": ") + out.errorString());
    return name;
}

void RingtoneFiles::remove(const QString &name) const
{
    if (!GeneralPlayer::isBaseName(name) || m_folder.isEmpty()) {
        log().w(QStringLiteral("RingtoneFiles:remove"), QStringLiteral("not a ringtone file name: ") + name);
        return;
    }
    QFile file(QDir(m_folder).filePath(name));
    if (file.exists() && !file.remove())
        fail(QStringLiteral("Cannot remove the file ") + file.fileName() + QStringLiteral(": ") + file.errorString());
}

} // namespace merrow
