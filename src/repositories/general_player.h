#pragma once

#include <QString>

#include <memory>

namespace merrow {

namespace media {
class SoundPlayer;
}

// Plays the call sounds: the ringtone (the manager's own file or the built-in one), the ringback
// tone and the busy tone; once each, one at a time, at the ringtone volume.
class GeneralPlayer {
public:
    struct Folders {
        QString ringtones;   // where the manager's ringtone files are kept (base names only)
        QString audioAssets; // the installed "audio/" assets
    };
    // The app's data folder: custom ringtones are copied there and only read from there.
    static QString defaultRingtoneFolder();
    // "assets/audio" beside the program.
    static QString defaultAudioAssetsFolder();

    // `volume` is on the 0 to 100 scale of the ringtone volume setting.
    explicit GeneralPlayer(double volume = 100.0,
                           Folders folders = {defaultRingtoneFolder(), defaultAudioAssetsFolder()});
    ~GeneralPlayer();
    GeneralPlayer(const GeneralPlayer &) = delete;
    GeneralPlayer &operator=(const GeneralPlayer &) = delete;

    void setRingtoneVolume(double value);
    double volume() const { return m_volume; }

    // Plays the ringtone `fileName` from the ringtone folder, or the built-in "ringtone.mp3" when
    // there is no such file. Failures are logged, never passed on.
    void play(const QString &fileName);
    // Plays "audio/" + `name`. Failures are logged, never passed on.
    void playAsset(const QString &name);
    void stop();

    // The file or asset name of the sound started last, until it is stopped or has played to its
    // end; empty otherwise. A sound the device refused still counts (the failure is logged).
    const QString &sounding() const { return m_sounding; }

    // The player underneath (tests watch what it plays).
    media::SoundPlayer &soundPlayer() { return *m_player; }

    // A file name without any folder part ("bell.wav"; not "", ".", ".." or "a/b").
    static bool isBaseName(const QString &name);

private:
    double m_volume;
    std::unique_ptr<media::SoundPlayer> m_player;
    Folders m_folders;
    QString m_sounding;
    QString m_label; // the operation that started the current sound, for late failures
};

} // namespace merrow
