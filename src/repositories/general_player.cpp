/*
 * Plays sound files through a single player, at a volume held on a 0 to 100 scale. A custom
 * ringtone is looked up in its folder first, and the built-in asset takes over when the name is
 * refused or the file is missing. The player's signals feed back into the shared state: a failure
 * is logged under the operation started last, and the end of a sound clears its name.
 */
#include "repositories/general_player.h"

#include "core/app_logs.h"
#include "media/sound_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace merrow {

QString GeneralPlayer::defaultRingtoneFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString GeneralPlayer::defaultAudioAssetsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/audio"));
}

GeneralPlayer::GeneralPlayer(double volume, Folders folders)
    : m_volume(std::clamp(volume, 0.0, 100.0)), m_player(std::make_unique<media::SoundPlayer>()),
      m_folders(std::move(folders))
{
    QObject::connect(m_player.get(), &media::SoundPlayer::failed, m_player.get(),
                     [this](const QString &error) { log().e(m_label, error); });
    QObject::connect(m_player.get(), &media::SoundPlayer::finished, m_player.get(), [this] { m_sounding.clear(); });
}

GeneralPlayer::~GeneralPlayer() = default;

void GeneralPlayer::setRingtoneVolume(double value)
{
    log().d(QStringLiteral("GeneralPlayer:setRingtoneVolume"));
    // Clamped, so 130 becomes 100 and reaches the player as 1.0. The value is read only when a
    // sound starts, so one already playing is not touched.
    m_volume = std::clamp(value, 0.0, 100.0);
}

bool GeneralPlayer::isBaseName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void GeneralPlayer::play(const QString &fileName)
{
    log().d(QStringLiteral("GeneralPlayer:play"));
    // An empty ringtone folder is ruled out separately below, because QDir would take it for the
    // working directory.
    try {
        // Stored names are base names: anything else never reaches outside the ringtone folder,
        // and the built-in ringtone sounds instead.
        if (!isBaseName(fileName)) {
            log().e(QStringLiteral("GeneralPlayer:play"), QStringLiteral("not a ringtone file name: ") + fileName);
        } else if (const QString path = QDir(m_folders.ringtones).filePath(fileName);
                   !m_folders.ringtones.isEmpty() && QFileInfo(path).isFile()) {
            // Set before play(), so that a failure signalled during the call is logged under this
            // operation.
            m_label = QStringLiteral("GeneralPlayer:play");
            m_player->play(path, m_volume / 100.0);
            // Set after play(), so that a `finished` signal handled inside that call cannot wipe
            // the new name.
            m_sounding = fileName;
            return;
        }
    } catch (...) {
        log().e(QStringLiteral("GeneralPlayer:play"), std::current_exception());
        // An exception ends the call without the built-in ringtone; only a refused name or a
        // missing file leads to the fallback.
        return;
    }
    playAsset(QStringLiteral("ringtone.mp3"));
}

void GeneralPlayer::playAsset(const QString &name)
{
    log().d(QStringLiteral("GeneralPlayer:playAsset"));
    try {
        if (!isBaseName(name))
            throw std::invalid_argument("not an asset name: " + name.toStdString());
        m_label = QStringLiteral("GeneralPlayer:playAsset");
        m_player->play(QDir(m_folders.audioAssets).filePath(name), m_volume / 100.0);
        m_sounding = name;
    } catch (...) {
        log().e(QStringLiteral("GeneralPlayer:playAsset"), std::current_exception());
    }
}

void GeneralPlayer::stop()
{
    log().d(QStringLiteral("GeneralPlayer:stop"));
    m_player->stop();
    m_sounding.clear();
}

} // namespace merrow
