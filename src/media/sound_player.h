#pragma once

#include "media/gst_support.h"

#include <QObject>
#include <QString>

#include <memory>

namespace merrow::media {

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

    bool isPlaying() const { return m_playing; }
    QString currentFile() const { return m_file; }
    double currentVolume() const { return m_volume; }

Q_SIGNALS:
    void started();              // the sound reached the playing state
    void finished();             // played to its end
    void failed(const QString &error);

private:
    void onBusMessage(GstMessage *message);
    void release();

    MediaLog m_log;
    GstElement *m_playbin = nullptr;
    std::shared_ptr<ThreadBridge> m_bridge;
    QString m_file;
    double m_volume = 1.0;
    bool m_playing = false;
    int m_generation = 0;
};

} // namespace merrow::media
