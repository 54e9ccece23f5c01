#pragma once

#include "core/clock.h"
#include "sip/sip_user_agent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace merrow::media {
class WebRtcMediaEngine;
}

namespace merrow::test {

// A colleague to call in the demo, with no window and no sound card: one of our SIP user agents on
// the WebRTC media engine. It answers a call after two rings and sends a steady tone until the
// caller hangs up; on request it calls a login itself, with the same tone, and hangs up after a
// while. What it receives is never played. Every step (registration, calls, each DTMF key heard)
// is one line to its log.
class DemoPeer : public QObject, private sip::SipUaListener {
    Q_OBJECT
public:
    struct Options {
        sip::SipUaSettings sip;
        Millis answerAfter{4000}; // two rings
        Millis callLength{60000}; // a call it placed ends after this, counted from the answer
        Millis ringLimit{45000};  // a call it placed that nobody answers is cancelled then
        double toneHz = 440;
    };
    using LogWriter = std::function<void(const QString &line)>;

    DemoPeer(Options options, TimeSource time, LogWriter log, QObject *parent = nullptr);
    ~DemoPeer() override;

    // Connects and registers. Throws sip::SipSettingsError for settings that cannot work.
    void start();
    // Ends the calls and unregisters; stopped() follows.
    void stop();
    // Calls a login (or number); false, logged, when the SIP connection is down.
    bool call(const QString &login);

Q_SIGNALS:
    void stopped();

private:
    void callStateChanged(const sip::SipCallEvent &event) override;
    void registrationStateChanged(const sip::SipRegistrationState &state) override;
    void transportStateChanged(const sip::SipTransportState &state) override;

    sip::SipCallOptions callOptions() const;
    void answerLater(sip::SipCall *call);
    void endLater(sip::SipCall *call, Millis after);

    Options m_options;
    TimeSource m_time;
    LogWriter m_log;
    std::unique_ptr<media::WebRtcMediaEngine> m_media;
    std::unique_ptr<sip::SipUserAgent> m_ua;
};

} // namespace merrow::test
