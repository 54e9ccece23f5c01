#pragma once

#include "repositories/sip_stack.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace merrow::test {

class FakeSipCall;

// The session of a fake call: it records into its call.
class FakeSipSession final : public SipStackSession {
public:
    explicit FakeSipSession(FakeSipCall &call) : m_call(call) {}
    void terminate(int statusCode) override;
    QString callId() const override;
    QString fromTag() const override;
    QString toTag() const override;
    QString remoteUser() const override;
    bool refer(const QString &target, const std::optional<sip::SipReplaces> &with, const QStringList &headers,
               std::function<void(int)> onResult) override;

private:
    FakeSipCall &m_call;
};

// A call of the fake stack: it records what the controller asks of it.
class FakeSipCall final : public SipStackCall {
public:
    FakeSipCall(QString callId, sip::SipCallDirection dir, QString remote)
        : m_id(std::move(callId)), m_dir(dir), user(std::move(remote))
    {}

    QString id() const override { return m_id; }
    sip::SipCallState lastState() const override { return state; }
    sip::SipCallDirection direction() const override { return m_dir; }
    QString remoteUser() const override { return user; }
    QString remoteDisplayName() const override { return displayName; }
    void answer(const CallOptions &options) override
    {
        ops << QStringLiteral("answer");
        answeredWith = options;
    }
    void hangup() override { ops << QStringLiteral("hangup"); }
    void hold() override { ops << QStringLiteral("hold"); }
    void unhold() override { ops << QStringLiteral("unhold"); }
    void mute(bool audio, bool video) override { ops << QStringLiteral("mute %1 %2").arg(audio).arg(video); }
    void unmute(bool audio, bool video) override { ops << QStringLiteral("unmute %1 %2").arg(audio).arg(video); }
    bool refer(const QString &target) override
    {
        ops << QStringLiteral("refer ") + target;
        return established;
    }
    bool sendDtmf(const QString &tones) override
    {
        ops << QStringLiteral("dtmf ") + tones;
        return true;
    }
    SipStackSession &session() override { return m_session; }

    // What the test set up.
    QString m_id;
    sip::SipCallDirection m_dir;
    QString user; // the far end's user part
    QString displayName;
    QString sipCallId;
    QString from;
    QString to;
    bool established = true;
    sip::SipCallState state;
    // What the controller did.
    QStringList ops;
    std::optional<CallOptions> answeredWith;
    std::optional<sip::SipReplaces> replaces;
    QStringList extraHeaders;
    std::function<void(int)> referResult;

private:
    FakeSipSession m_session{*this};
};

inline void FakeSipSession::terminate(int statusCode)
{
    m_call.ops << QStringLiteral("terminate %1").arg(statusCode);
}
inline QString FakeSipSession::callId() const
{
    return m_call.sipCallId;
}
inline QString FakeSipSession::fromTag() const
{
    return m_call.from;
}
inline QString FakeSipSession::toTag() const
{
    return m_call.to;
}
inline QString FakeSipSession::remoteUser() const
{
    return m_call.user;
}
inline bool FakeSipSession::refer(const QString &target, const std::optional<sip::SipReplaces> &with,
                                  const QStringList &headers, std::function<void(int)> onResult)
{
    m_call.ops << QStringLiteral("session refer ") + target;
    m_call.replaces = with;
    m_call.extraHeaders = headers;
    m_call.referResult = std::move(onResult);
    return m_call.established;
}

// A stack instance that records the controller's requests and lets the test report events.
class FakeSipStack final : public SipStack {
public:
    void start(const sip::SipUaSettings &s) override
    {
        settings = s;
        started = true;
    }
    void stop(std::function<void()> done) override
    {
        stopped = true;
        listeners.clear();
        onStopped = std::move(done);
    }
    QString contactUri() const override { return started && giveContact ? settings.contactUri : QString{}; }
    bool isConnected() const override { return connected; }
    bool isRegistered() const override { return connected; }
    void addListener(SipStackListener *listener) override { listeners.push_back(listener); }
    bool call(const QString &target, const CallOptions &options) override
    {
        placed << target;
        lastCallOptions = options;
        return connected;
    }

    // Reports a step of `call` to every listener; `status` is the provisional response for progress,
    // else the failure's status.
    void report(const std::shared_ptr<FakeSipCall> &call, sip::SipCallStateKind kind, int status = 0,
                sip::SipOriginator originator = sip::SipOriginator::remote)
    {
        sip::SipCallState state;
        state.state = kind;
        state.originator = originator;
        state.statusCode = status;
        if (kind != sip::SipCallStateKind::muted && kind != sip::SipCallStateKind::unmuted)
            call->state = state;
        for (SipStackListener *listener : std::vector(listeners))
            listener->callStateChanged(call, state);
    }
    // `status` 0: no response caused it.
    void reportRegistration(sip::SipRegistrationStateKind kind, int status = 0)
    {
        for (SipStackListener *listener : std::vector(listeners))
            listener->registrationStateChanged({kind, status, {}});
    }
    void reportTransport(sip::SipTransportStateKind kind, const QString &reason = {})
    {
        for (SipStackListener *listener : std::vector(listeners))
            listener->transportStateChanged({kind, reason, 0});
    }

    sip::SipUaSettings settings;
    bool started = false;
    bool stopped = false;
    bool connected = true;
    bool giveContact = true;
    std::function<void()> onStopped;
    std::vector<SipStackListener *> listeners;
    QStringList placed;
    std::optional<CallOptions> lastCallOptions;
};

// Makes fake stacks and keeps an eye on each of them (the stacks belong to the repository).
struct FakeSipStacks {
    std::vector<FakeSipStack *> made;
    std::function<void(FakeSipStack &)> prepare;
    bool lastSipLogs = false;

    SipStackFactory factory()
    {
        return [this](bool sipLogs) {
            lastSipLogs = sipLogs;
            auto stack = std::make_unique<FakeSipStack>();
            if (prepare)
                prepare(*stack);
            made.push_back(stack.get());
            return stack;
        };
    }
    FakeSipStack &last() { return *made.back(); }
};

} // namespace merrow::test
