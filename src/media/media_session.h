#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace merrow::media {

// What a call's media is made with.
struct MediaOptions {
    QStringList stunServers; // "stun:host:port", first one is used
    // Devices for this call, until a device is selected in the monitor; empty: the selected device.
    // A device that is gone or fails gives way to the system default.
    QString inputDeviceId;
    QString outputDeviceId;
    bool useTestSource = false;         // a generated tone instead of a microphone (tests)
    double testToneFrequency = 440.0;   // the generated tone's frequency in Hz
    bool discardPlayout = false;        // received audio goes nowhere, not to a device (a headless peer)
    bool addLoopbackCandidates = false; // offer 127.0.0.1 candidates (tests on one machine)
};

// The audio of one call. The SIP session drives it through offer/answer with complete
// (non-trickle) SDP texts. Every method is called on the Qt thread; results come back on it.
class MediaSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaSession() override = default;

    // The local offer with its candidates; throws on failure.
    virtual QCoro::Task<QString> createOffer() = 0;
    // Applies the remote answer to our offer; throws when it is unusable.
    virtual QCoro::Task<> setRemoteAnswer(const QString &sdp) = 0;
    // Applies a remote offer and gives our answer with its candidates; throws when it is unusable.
    virtual QCoro::Task<QString> createAnswer(const QString &remoteOffer) = 0;

    virtual void setHold(bool onHold) = 0; // stops / resumes sending and playout
    // The far end holds the call (its offer is sendonly or inactive): stops / resumes sending
    // only, so whatever it still sends (music on hold) is played out.
    virtual void setRemoteHold(bool held) = 0;
    virtual void setMuted(bool muted) = 0; // silences / restores the capture
    virtual bool isMuted() const = 0;
    // Sends RFC 4733 tones ("0"-"9", "*", "#", "A"-"D"); false when DTMF was not negotiated
    // or a tone is not one of these.
    virtual bool sendDtmf(const QString &tones) = 0;
    // Tears the pipeline down; nothing is emitted afterwards.
    virtual void close() = 0;

Q_SIGNALS:
    void failed(const QString &reason);
    void dtmfReceived(QChar tone);
    void mutedChanged(bool muted); // once per change
};

// Makes a media session per call.
class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual std::unique_ptr<MediaSession> createSession(const MediaOptions &options) = 0;
};

} // namespace merrow::media
