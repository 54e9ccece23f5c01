/*
 * Plays the far end of a demo call: a SIP user agent that places calls, answers incoming ones
 * after a delay and logs what happens. The agent reports back through the listener methods, and
 * callStateChanged() drives the rest: an incoming call leads to answerLater(), an answered
 * outgoing one to endLater(). Timers run on the time source given to the constructor. Since they
 * are not cancelled when a call changes state, each callback checks the call again before it acts.
 */
#include "support/demo_peer.h"

#include "media/webrtc_media_session.h"
#include "sip/sip_call.h"

#include <QPointer>

namespace merrow::test {

using sip::SipCall;
using sip::SipCallDirection;
using sip::SipCallStateKind;

DemoPeer::DemoPeer(Options options, TimeSource time, LogWriter log, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_time(time), m_log(std::move(log))
{
    media::WebRtcMediaConfig config;
    config.timers = m_time.timers;
    // Errors of the media engine go to the same log as the call events, so m_log has to be set
    // before the engine is made.
    config.log.error = [this](const QString &message, const QString &error) {
        m_log(QStringLiteral("media error: %1 %2").arg(message, error));
    };
    m_media = std::make_unique<media::WebRtcMediaEngine>(config);
    m_ua = std::make_unique<sip::SipUserAgent>(m_time);
    // The agent gets a plain pointer, and this object keeps owning the engine.
    m_ua->setMediaEngine(m_media.get());
    m_ua->addListener(this);
    // Passes the agent's signal on as this object's own, so a caller of stop() can listen here for
    // the end.
    connect(m_ua.get(), &sip::SipUserAgent::stopped, this, &DemoPeer::stopped);
}

DemoPeer::~DemoPeer()
{
    // The calls' media sessions come from the engine: the agent goes first.
    m_ua.reset();
}

void DemoPeer::start()
{
    m_ua->start(m_options.sip);
}

void DemoPeer::stop()
{
    m_ua->stop();
}

// True means only that the call was placed. Whether it is answered, fails or is given up on shows
// later in the log.
bool DemoPeer::call(const QString &login)
{
    SipCall *call = m_ua->call(login, callOptions());
    if (!call) {
        m_log(QStringLiteral("cannot call %1: no SIP connection").arg(login));
        return false;
    }
    m_log(QStringLiteral("calling %1").arg(login));
    const QPointer<SipCall> placed = call;
    m_time.timers
        ->singleShot(m_options.ringLimit, call,
                     [this, placed] {
                         // By the time the ring limit is reached the call may be deleted, answered
                         // or over. The QPointer is null in the first case, and the two state
                         // checks cover the others, so only a call still ringing is hung up.
                         if (placed && !placed->isEstablished() && !placed->isEnded()) {
                             m_log(QStringLiteral("nobody answers at %1: giving up").arg(placed->remoteUser()));
                             placed->hangup();
                         }
                     })
        .detach();
    return true;
}

// Used for placed and answered calls alike, so both directions send a test tone of toneHz and
// discard what they receive instead of playing it.
sip::SipCallOptions DemoPeer::callOptions() const
{
    sip::SipCallOptions options;
    options.media.useTestSource = true;
    options.media.testToneFrequency = m_options.toneHz;
    options.media.discardPlayout = true;
    // Everything of the demo runs on this machine.
    options.media.addLoopbackCandidates = true;
    return options;
}

void DemoPeer::answerLater(SipCall *call)
{
    const QPointer<SipCall> ringing = call;
    m_time.timers
        ->singleShot(m_options.answerAfter, call,
                     [this, ringing] {
                         // The caller may have given up during the delay: a deleted call leaves
                         // the pointer null, and the line is logged only when answer() reports
                         // success.
                         if (ringing && ringing->answer(callOptions()))
                             m_log(QStringLiteral("answering %1").arg(ringing->remoteUser()));
                     })
        .detach();
}

// The length counts from the moment this is called, which is when the call is confirmed, so
// ringing time is not part of it.
void DemoPeer::endLater(SipCall *call, Millis after)
{
    const QPointer<SipCall> talking = call;
    m_time.timers
        ->singleShot(after, call,
                     [this, talking] {
                         // Either side may have hung up first, and then there is nothing left to
                         // end or log.
                         if (talking && !talking->isEnded()) {
                             m_log(QStringLiteral("hanging up on %1").arg(talking->remoteUser()));
                             talking->hangup();
                         }
                     })
        .detach();
}

void DemoPeer::callStateChanged(const sip::SipCallEvent &event)
{
    SipCall *call = event.call;
    const QString who = call->remoteUser();
    const bool incoming = event.direction == SipCallDirection::incoming;
    switch (event.state.state) {
    case SipCallStateKind::initiation:
        // Outgoing calls pass through this state too, but only an incoming one is there to be
        // answered.
        if (incoming) {
            m_log(QStringLiteral("call from %1: ringing").arg(who));
            answerLater(call);
        }
        break;
    case SipCallStateKind::progress:
        // Only status 180 is logged as ringing; other progress, such as 183, passes silently.
        if (!incoming && event.state.statusCode == 180)
            m_log(QStringLiteral("%1 is ringing").arg(who));
        break;
    case SipCallStateKind::confirmed:
        m_log(QStringLiteral("call with %1 answered").arg(who));
        // The call is the context of the connection, so tones stop being logged once it is
        // deleted. A call without media is still logged as answered.
        if (media::MediaSession *media = call->media())
            connect(media, &media::MediaSession::dtmfReceived, call,
                    [this](QChar tone) { m_log(QStringLiteral("DTMF %1").arg(tone)); });
        // Only calls placed from here get a time limit; an incoming call is left for the caller to
        // end.
        if (!incoming)
            endLater(call, m_options.callLength);
        break;
    case SipCallStateKind::ended:
        m_log(QStringLiteral("call with %1 ended %2")
                  .arg(who,
                       event.state.originator == sip::SipOriginator::remote ? QStringLiteral("by the other side")
                                                                            : QStringLiteral("here")));
        break;
    case SipCallStateKind::failed:
        m_log(
            QStringLiteral("call with %1 failed: %2 %3").arg(who).arg(event.state.statusCode).arg(event.state.reason));
        break;
    case SipCallStateKind::refer:
        // Our user agent takes no transfer from the far end: it declines the REFER, and says so.
        if (event.state.originator == sip::SipOriginator::remote)
            m_log(QStringLiteral("REFER from %1 declined").arg(who));
        break;
    default:
        break;
    }
}

void DemoPeer::registrationStateChanged(const sip::SipRegistrationState &state)
{
    switch (state.state) {
    case sip::SipRegistrationStateKind::registered:
        m_log(QStringLiteral("registered as %1").arg(m_options.sip.authorizationUser));
        break;
    case sip::SipRegistrationStateKind::unregistered:
        m_log(QStringLiteral("unregistered"));
        break;
    case sip::SipRegistrationStateKind::registrationFailed:
        m_log(QStringLiteral("registration failed: %1 %2").arg(state.statusCode).arg(state.reason));
        break;
    }
}

void DemoPeer::transportStateChanged(const sip::SipTransportState &state)
{
    // A disconnect with the local close reason is expected and stays out of the log; any other
    // reason is logged as a lost connection.
    if (state.state == sip::SipTransportStateKind::disconnected && state.reason != sip::kSipCloseByLocal)
        m_log(QStringLiteral("SIP connection lost: %1").arg(sip::toString(state)));
}

} // namespace merrow::test
