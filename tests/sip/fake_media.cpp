/*
 * Plays the media side of a call for the SIP tests, with fixed SDP text instead of audio. The
 * engine hands out numbered sessions, and each session reads the engine's switches when one of its
 * methods runs, so a test can make offers or answers fail, or hold an answer back, at any point of
 * a call.
 */
#include "fake_media.h"

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace merrow::test {

QString cannedSdp(const QString &sessionId, const QString &direction)
{
    // The id fills both the origin line and the ufrag, which tells sessions apart: "1000" gives
    // "o=- 1000 2" and "uf1000".
    return QStringLiteral(
               "v=0\r\n"
               "o=- %1 2 IN IP4 127.0.0.1\r\n"
               "s=-\r\n"
               "t=0 0\r\n"
               "a=group:BUNDLE audio0\r\n"
               "a=msid-semantic: WMS\r\n"
               "m=audio 50000 UDP/TLS/RTP/SAVPF 111 101\r\n"
               "c=IN IP4 127.0.0.1\r\n"
               "a=ice-ufrag:uf%1\r\n"
               "a=ice-pwd:4ZcD1NZuzZr3oHXrHR0zWd6x\r\n"
               "a=fingerprint:sha-256 "
               "2C:4F:8E:91:6B:0A:33:54:7D:12:C0:EE:41:9A:7B:63:21:D5:88:0F:3A:B4:6E:1C:9D:57:02:AF:30:E8:C1:44\r\n"
               "a=setup:actpass\r\n"
               "a=mid:audio0\r\n"
               "a=%2\r\n"
               "a=rtcp-mux\r\n"
               "a=rtpmap:111 OPUS/48000/2\r\n"
               "a=rtpmap:101 TELEPHONE-EVENT/48000\r\n"
               "a=candidate:1 1 UDP 2015363327 127.0.0.1 50000 typ host\r\n")
        .arg(sessionId, direction);
}

std::unique_ptr<media::MediaSession> FakeMediaEngine::createSession(const media::MediaOptions &opts)
{
    options.push_back(opts);
    // The size is read before the session is added, so numbering starts at 1 and the first two
    // sessions carry the SDP ids 1000 and 2000.
    auto session = std::make_unique<FakeMediaSession>(this, int(sessions.size()) + 1);
    // The caller owns the session; the engine's QPointer turns null once it is destroyed.
    sessions.emplace_back(session.get());
    return session;
}

QString FakeMediaSession::sdp(const char *role) const
{
    QString sdp = cannedSdp(QString::number(m_index * 1000));
    // An answer takes a DTLS role, as webrtcbin's does.
    if (qstrcmp(role, "answer") == 0)
        sdp.replace(QStringLiteral("a=setup:actpass"), QStringLiteral("a=setup:active"));
    return sdp;
}

QCoro::Task<QString> FakeMediaSession::createOffer()
{
    if (m_engine->failOffer)
        throw std::runtime_error("no microphone");
    co_return sdp("offer");
}

QCoro::Task<> FakeMediaSession::setRemoteAnswer(const QString &answer)
{
    // The gate is a signal and is not remembered: opening it before this wait begins lets nothing
    // through. failAnswer is read afterwards, so it can still be set while the answer is held.
    if (m_engine->holdAnswers)
        co_await qCoro(&m_engine->answerGate, &AnswerGate::opened);
    if (m_engine->failAnswer)
        throw std::runtime_error("unusable answer");
    remoteSdp = answer;
    remoteAnswers << answer;
}

QCoro::Task<QString> FakeMediaSession::createAnswer(const QString &offer)
{
    if (m_engine->failAnswer)
        throw std::runtime_error("unusable offer");
    remoteSdp = offer;
    co_return sdp("answer");
}

} // namespace merrow::test
