#pragma once

#include "repositories/sip_stack.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace merrow {

class SettingsDataProvider;
class UserDataProvider;

// Thrown by connect() when the started stack has no contact URI.
class SipContactUriError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the signed-in account and the VoIP settings into a running SIP user agent, and is the only
// part that starts or stops one. One for the life of the process; each connect() starts a fresh
// stack instance with fresh settings, so a changed account or STUN server applies on the next one.
class SIPUARepository {
public:
    struct Config {
        SipStackFactory makeStack;
        QString userAgent;             // the User-Agent header
        int sipPort = 5071;            // of the account's registration server
        QString serviceStunServer;     // "host:port"; empty: none
        QStringList publicStunServers; // "host:port" each
        bool sipLogs = false;          // the stack logs at debug level into the application's log
    };

    SIPUARepository(SettingsDataProvider &settings, UserDataProvider &users, Config config);
    ~SIPUARepository();
    SIPUARepository(const SIPUARepository &) = delete;
    SIPUARepository &operator=(const SIPUARepository &) = delete;

    // Starts a new user agent for the stored user and settings, with `listener` receiving every
    // event. A user agent still running is disposed of first, so there are never two
    // registrations. Throws when there is no stored user or settings, or no contact URI.
    void connect(SipStackListener *listener);
    // Places a voice call; nothing happens (an error is logged) when the transport is down or no
    // user agent runs.
    void callTo(const QString &number);
    CallOptions getCallOptions() const;
    // Stops the current user agent: its calls end now (reported to the listener); it unregisters
    // and closes its transport afterwards, and is kept alive until it has. Its listener hears
    // nothing more once this returns.
    void dispose();

    // The settings the next connect() starts with.
    sip::SipUaSettings buildSetting() const;
    // The ICE servers: the manager's own STUN server first when set, then the service's and the
    // public ones, as "stun:host:port", not de-duplicated.
    QStringList iceServers() const;
    bool isConnected() const;
    bool isRegistered() const;
    // Stopped user agents that have not finished stopping yet.
    int retiringCount() const { return static_cast<int>(m_retiring.size()); }

private:
    void retire(std::unique_ptr<SipStack> stack);

    SettingsDataProvider &m_settings;
    UserDataProvider &m_users;
    Config m_config;
    std::unique_ptr<SipStack> m_stack;
    std::vector<std::unique_ptr<SipStack>> m_retiring;
    QObject m_context; // ties deferred deletions to this repository's lifetime
};

} // namespace merrow
