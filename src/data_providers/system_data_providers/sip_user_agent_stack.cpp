#include "data_providers/system_data_providers/sip_user_agent_stack.h"

#include "core/app_logs.h"
#include "data_providers/system_data_providers/call_media_engine.h"
#include "sip/sip_call.h"
#include "sip/sip_user_agent.h"

#include <QHash>
#include <QPointer>

#include <vector>

namespace merrow {

namespace {

// The SIP side of a call of the user agent.
class UserAgentSession final : public SipStackSession {
public:
    explicit UserAgentSession(const QPointer<sip::SipCall> &call) : m_call(call) {}
    void terminate(int statusCode) override
    {
        if (m_call)
            m_call->terminate(sip::SipTerminateOptions{statusCode, {}, {}});
    }
    QString callId() const override { return m_call ? m_call->session().callId() : QString{}; }
    QString fromTag() const override { return m_call ? m_call->session().fromTag() : QString{}; }
    QString toTag() const override { return m_call ? m_call->session().toTag() : QString{}; }
    QString remoteUser() const override { return m_call ? m_call->session().remoteUser() : QString{}; }
    bool refer(const QString &target, const std::optional<sip::SipReplaces> &replaces, const QStringList &extraHeaders,
               std::function<void(int)> onResult) override
    {
        if (!m_call)
            return false;
        sip::SipReferOptions options;
        options.replaces = replaces;
        options.extraHeaders = extraHeaders;
        options.onResult = std::move(onResult);
        return m_call->session().refer(target, options);
    }

private:
    const QPointer<sip::SipCall> &m_call;
};

// A call of the user agent. The user agent deletes its call some time after the end; this handle
// then does nothing and reports what it saw last.
class UserAgentCall final : public SipStackCall {
public:
    UserAgentCall(sip::SipCall *call, media::MediaOptions mediaDefaults)
        : m_call(call), m_id(call->id()), m_direction(call->direction()), m_remoteUser(call->remoteUser()),
          m_remoteDisplayName(call->remoteDisplayName()), m_mediaDefaults(std::move(mediaDefaults)), m_session(m_call)
    {}

    void remember(const sip::SipCallState &state) { m_lastState = state; }

    QString id() const override { return m_id; }
    sip::SipCallState lastState() const override { return m_lastState; }
    sip::SipCallDirection direction() const override { return m_direction; }
    QString remoteUser() const override { return m_remoteUser; }
    QString remoteDisplayName() const override { return m_remoteDisplayName; }
    void answer(const CallOptions &options) override
    {
        if (m_call)
            m_call->answer(sipOptions(options, m_mediaDefaults));
    }
    void hangup() override
    {
        if (m_call)
            m_call->hangup();
    }
    void hold() override
    {
        if (m_call)
            m_call->hold();
    }
    void unhold() override
    {
        if (m_call)
            m_call->unhold();
    }
    void mute(bool audio, bool video) override
    {
        if (m_call)
            m_call->mute(audio, video);
    }
    void unmute(bool audio, bool video) override
    {
        if (m_call)
            m_call->unmute(audio, video);
    }
    bool refer(const QString &target) override { return m_call && m_call->refer(target); }
    bool sendDtmf(const QString &tones) override { return m_call && m_call->sendDtmf(tones); }
    SipStackSession &session() override { return m_session; }

    static sip::SipCallOptions sipOptions(const CallOptions &options, const media::MediaOptions &defaults)
    {
        sip::SipCallOptions out;
        out.extraHeaders = options.extraHeaders;
        out.audio = options.audio;
        out.video = false; // voice only, whatever is asked
        out.sessionTimersExpires = options.sessionTimersExpires;
        out.media = defaults;
        out.media.stunServers = options.iceServers;
        return out;
    }

private:
    QPointer<sip::SipCall> m_call;
    QString m_id;
    sip::SipCallDirection m_direction;
    QString m_remoteUser;
    QString m_remoteDisplayName;
    media::MediaOptions m_mediaDefaults;
    sip::SipCallState m_lastState;
    UserAgentSession m_session;
};

} // namespace

class SipUserAgentStack::Private final : public sip::SipUaListener {
public:
    explicit Private(Config c) : config(std::move(c))
    {
        if (!config.devices)
            throw std::invalid_argument("SipUserAgentStack needs the audio devices");
        sip::SipUserAgent::setLogThreshold(config.sipLogs ? sip::SipLogLevel::debug : sip::SipLogLevel::error);
        // Errors of the stack always reach the log; everything else only with SIP logs on.
        ua = std::make_unique<sip::SipUserAgent>(config.time, [](sip::SipLogLevel level, const QString &message) {
            if (level == sip::SipLogLevel::error)
                log().e(QStringLiteral("SIP"), message);
            else
                log().d(message);
        });
        mediaDefaults.addLoopbackCandidates = config.loopbackCandidates;
        if (config.testToneHz > 0) {
            mediaDefaults.useTestSource = true;
            mediaDefaults.testToneFrequency = config.testToneHz;
        }
    }

    std::shared_ptr<UserAgentCall> handleOf(sip::SipCall *call)
    {
        auto it = calls.find(call);
        if (it != calls.end())
            return it.value();
        auto handle = std::make_shared<UserAgentCall>(call, mediaDefaults);
        calls.insert(call, handle);
        QObject::connect(call, &QObject::destroyed, ua.get(), [this, call] { calls.remove(call); });
        return handle;
    }

    // The user agent's reports go on unchanged, each call as its handle.
    void callStateChanged(const sip::SipCallEvent &event) override
    {
        if (!event.call)
            return;
        const auto handle = handleOf(event.call);
        handle->remember(event.state);
        for (SipStackListener *listener : std::vector<SipStackListener *>(listeners))
            listener->callStateChanged(handle, event.state);
    }
    void registrationStateChanged(const sip::SipRegistrationState &state) override
    {
        for (SipStackListener *listener : std::vector<SipStackListener *>(listeners))
            listener->registrationStateChanged(state);
    }
    void transportStateChanged(const sip::SipTransportState &state) override
    {
        for (SipStackListener *listener : std::vector<SipStackListener *>(listeners))
            listener->transportStateChanged(state);
    }
    void onNewMessage(const sip::SipMessage &request) override
    {
        const QString text = QString::fromStdString(request.serialize());
        for (SipStackListener *listener : std::vector<SipStackListener *>(listeners))
            listener->onNewMessage(text);
    }

    void finishStop()
    {
        if (auto done = std::exchange(onStopped, nullptr))
            done();
    }

    Config config;
    media::MediaOptions mediaDefaults;
    std::unique_ptr<CallMediaEngine> media;
    std::unique_ptr<sip::SipUserAgent> ua;
    std::vector<SipStackListener *> listeners;
    QHash<sip::SipCall *, std::shared_ptr<UserAgentCall>> calls;
    std::function<void()> onStopped;
    bool started = false;
};

SipUserAgentStack::SipUserAgentStack(Config config) : d(std::make_unique<Private>(std::move(config)))
{
    d->ua->addListener(d.get());
    // Emitted on a later turn once the BYEs, the unREGISTER and the socket's close are done.
    QObject::connect(d->ua.get(), &sip::SipUserAgent::stopped, d->ua.get(), [this] { d->finishStop(); });
}

SipUserAgentStack::~SipUserAgentStack()
{
    d->listeners.clear();
    d->onStopped = nullptr;
    d->ua.reset(); // before the media engine its calls use
}

void SipUserAgentStack::start(const sip::SipUaSettings &settings)
{
    try {
        // The media engine is made per start: its ICE gathering limit is the user agent's setting.
        d->media = std::make_unique<CallMediaEngine>(*d->config.devices, settings, d->config.time.timers);
        d->ua->setMediaEngine(d->media.get());
        d->ua->start(settings);
        d->started = true;
    } catch (...) {
        log().e(QStringLiteral("SipUserAgentStack:start: the user agent did not start"), std::current_exception());
    }
}

void SipUserAgentStack::stop(std::function<void()> onStopped)
{
    d->onStopped = std::move(onStopped);
    d->started = false;
    d->ua->stop(); // the calls' ends are reported to the listeners now
    d->listeners.clear();
}

QString SipUserAgentStack::contactUri() const
{
    return d->started ? d->ua->contactUri() : QString{};
}

bool SipUserAgentStack::isConnected() const
{
    return d->ua->isConnected();
}

bool SipUserAgentStack::isRegistered() const
{
    return d->ua->isRegistered();
}

void SipUserAgentStack::addListener(SipStackListener *listener)
{
    if (listener)
        d->listeners.push_back(listener);
}

bool SipUserAgentStack::call(const QString &target, const CallOptions &options)
{
    if (!d->ua->call(target, UserAgentCall::sipOptions(options, d->mediaDefaults))) {
        log().e(QStringLiteral("SipUserAgentStack:call"),
                QStringLiteral("the SIP transport is not connected, no call to ") + target);
        return false;
    }
    return true;
}

} // namespace merrow
