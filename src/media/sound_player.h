#pragma once

#include "media/media_log.h"

#include <QObject>
#include <QString>

#include <memory>

namespace merrow::media {

class SoundPlayerPrivate;

// Plays one sound file at a time on playbin, once, at a volume from 0.0 to 1.0. A new sound
// replaces the one playing. Lives on the Qt thread.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(MediaLog log = {}, QObject *parent = nullptr);
    ~SoundPlayer() override;

    // Starts playing a local file; throws MediaError when it can't start.
    void play(const QString &filePath, double volume);
    void stop();

    bool isPlaying() const;
    QString currentFile() const;
    double currentVolume() const;

Q_SIGNALS:
    void started();  // the sound reached the playing state
    void finished(); // played to its end
    void failed(const QString &error);

private:
    std::unique_ptr<SoundPlayerPrivate> d;
};

} // namespace merrow::media
