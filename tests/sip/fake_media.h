#pragma once

#include "media/media_session.h"

#include <QPointer>
#include <QStringList>

#include <vector>

namespace merrow::test {

class FakeMediaEngine;

// Lets held answers through.
class AnswerGate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// A media session with canned SDP (shaped like webrtcbin's, with a host candidate and DTMF);
// records what the SIP side asks of it.
class FakeMediaSession : public media::MediaSession {
public:
    FakeMediaSession(FakeMediaEngine *engine, int index) : m_engine(engine), m_index(index) {}

    QCoro::Task<QString> createOffer() override;
    QCoro::Task<> setRemoteAnswer(const QString &sdp) override;
    QCoro::Task<QString> createAnswer(const QString &remoteOffer) override;
    void setHold(bool onHold) override { holds.push_back(onHold); }
    void setRemoteHold(bool held) override { remoteHolds.push_back(held); }
    void setMuted(bool muted) override
    {
        m_muted = muted;
        mutes.push_back(muted);
    }
    bool isMuted() const override { return m_muted; }
    bool sendDtmf(const QString &tones) override
    {
        dtmf << tones;
        return true;
    }
    void close() override { closed = true; }

    QString remoteSdp;
    QStringList remoteAnswers; // every answer applied with setRemoteAnswer, in order
    std::vector<bool> holds;
    std::vector<bool> remoteHolds;
    std::vector<bool> mutes;
    QStringList dtmf;
    bool closed = false;

private:
    QString sdp(const char *role) const;
    FakeMediaEngine *m_engine;
    int m_index;
    bool m_muted = false;
};

class FakeMediaEngine : public media::MediaEngine {
public:
    std::unique_ptr<media::MediaSession> createSession(const media::MediaOptions &options) override;

    bool failOffer = false;
    bool failAnswer = false; // createAnswer and setRemoteAnswer throw
    // setRemoteAnswer takes until answerGate opens, the way a real engine answers later.
    bool holdAnswers = false;
    AnswerGate answerGate;
    std::vector<media::MediaOptions> options;
    std::vector<QPointer<FakeMediaSession>> sessions;

    FakeMediaSession *last() const { return sessions.empty() ? nullptr : sessions.back().data(); }
};

// The canned description, for tests that build requests by hand.
QString cannedSdp(const QString &sessionId, const QString &direction = QStringLiteral("sendrecv"));

} // namespace merrow::test
