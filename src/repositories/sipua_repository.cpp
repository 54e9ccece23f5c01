/*
 * Builds the user agent's settings from the stored account and VoIP settings and runs one current
 * SIP stack with them. connect creates and starts the stack, callTo and the state queries use it,
 * and dispose moves it to a list of retiring stacks. A retiring stack stays owned there until it
 * reports that it has stopped, and is then deleted from the event loop.
 */
#include "repositories/sipua_repository.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"

#include <QPointer>

#include <algorithm>

namespace merrow {

SIPUARepository::SIPUARepository(SettingsDataProvider &settings, UserDataProvider &users, Config config)
    : m_settings(settings), m_users(users), m_config(std::move(config))
{
    if (!m_config.makeStack)
        throw std::invalid_argument("SIPUARepository needs a way to make the SIP stack");
}

SIPUARepository::~SIPUARepository()
{
    // At process end: stop what still runs; nothing waits for it any more.
    if (m_stack)
        m_stack->stop({});
}

QStringList SIPUARepository::iceServers() const
{
    QStringList servers;
    const std::optional<Settings> settings = m_settings.getSettings();
    // Missing settings only drop the manager's own server here. With own server a:1, service b:2
    // and public c:3 the result is stun:a:1, stun:b:2, stun:c:3.
    if (settings && !settings->voIPSettings.userSTUNServer.isEmpty())
        servers << QStringLiteral("stun:") + settings->voIPSettings.userSTUNServer;
    if (!m_config.serviceStunServer.isEmpty())
        servers << QStringLiteral("stun:") + m_config.serviceStunServer;
    for (const QString &server : m_config.publicStunServers)
        servers << QStringLiteral("stun:") + server;
    return servers;
}

sip::SipUaSettings SIPUARepository::buildSetting() const
{
    log().d(QStringLiteral("SIPUARepository:_buildSetting"));
    const std::optional<User> user = m_users.getUser();
    if (!user)
        throw std::runtime_error("SIPUARepository: no signed-in user is stored");
    if (!m_settings.getSettings())
        throw std::runtime_error("SIPUARepository: no settings are stored");

    const QString port = QString::number(m_config.sipPort);
    // The transport URL and the SIP URI share this pair: a server named "host" with the default
    // port gives "host:5071".
    const QString hostPort = user->registrationServer + QLatin1Char(':') + port;
    sip::SipUaSettings settings;
    settings.transportUrl = QStringLiteral("wss://") + hostPort;
    settings.uri = QStringLiteral("sip:") + user->qelSip + QLatin1Char('@') + hostPort;
    settings.contactUri = settings.uri + QStringLiteral(";transport=ws");
    settings.authorizationUser = user->qelSip;
    settings.displayName = user->qelSip;
    settings.password = user->qelPassword;
    settings.registerOnStart = true;
    settings.registerExpires = 600;
    settings.extraContactParams = {{QStringLiteral("transport"), QStringLiteral("ws")}, {QStringLiteral("port"), port}};
    settings.userAgent = m_config.userAgent;
    settings.dtmfMode = sip::SipDtmfMode::rfc2833;
    settings.iceServers = iceServers();
    settings.sessionTimers = true;
    settings.iceGatheringTimeoutMs = 500;
    log().d(QStringLiteral("SIPUARepository:_buildSetting STUN-Servers: [")
            + settings.iceServers.join(QStringLiteral(", ")) + QLatin1Char(']'));
    return settings;
}

void SIPUARepository::connect(SipStackListener *listener)
{
    log().d(QStringLiteral("SIPUARepository:connect"));
    if (m_stack) {
        log().w(QStringLiteral("SIPUARepository:connect: a user agent is still running, stopping it first"));
        dispose();
    }
    // Built before the stack is made, so missing user or settings throw while m_stack is still
    // empty.
    const sip::SipUaSettings settings = buildSetting();
    m_stack = m_config.makeStack(m_config.sipLogs);
    m_stack->start(settings);
    // The contact URI is empty before start, so it can be checked only now. When this throws, the
    // stack stays in m_stack without the listener, and the next connect or dispose stops it.
    if (m_stack->contactUri().isEmpty())
        throw SipContactUriError("contact_uri doesn't exist in settings add it _settings!.contact_uri = "
                                 "'${uaSettings.uri};transport=ws'");
    m_stack->addListener(listener);
}

void SIPUARepository::callTo(const QString &number)
{
    log().d(QStringLiteral("SIPUARepository:callTo"));
    if (!m_stack) {
        log().e(QStringLiteral("SIPUARepository:callTo"), QStringLiteral("no user agent is running"));
        return;
    }
    m_stack->call(number, getCallOptions());
}

CallOptions SIPUARepository::getCallOptions() const
{
    log().d(QStringLiteral("SIPUARepository:getCallOptions"));
    CallOptions options;
    options.iceServers = iceServers();
    return options;
}

bool SIPUARepository::isConnected() const
{
    return m_stack && m_stack->isConnected();
}

bool SIPUARepository::isRegistered() const
{
    return m_stack && m_stack->isRegistered();
}

void SIPUARepository::dispose()
{
    log().d(QStringLiteral("SIPUARepository:dispose"));
    // The move empties m_stack at once, so calls and state queries see no user agent while the old
    // one is still stopping.
    if (m_stack)
        retire(std::move(m_stack));
}

void SIPUARepository::retire(std::unique_ptr<SipStack> stack)
{
    SipStack *raw = stack.get();
    // Stored before stop is called, because stop may report back immediately and the stack must
    // outlive its own stopping.
    m_retiring.push_back(std::move(stack));
    raw->stop([this, raw, context = QPointer<QObject>(&m_context)] {
        // m_context is the last member and therefore destroyed first; a callback arriving while
        // the remaining members are torn down finds it null and leaves the list alone. Destroying
        // it also drops deletions still queued for it.
        if (!context)
            return;
        // Deleted on the next turn: this runs inside the stack's own callback.
        QMetaObject::invokeMethod(
            &m_context,
            [this, raw] {
                // Searched by address, since stacks can finish in a different order from the one
                // they were retired in and positions shift with each erase.
                auto it = std::find_if(m_retiring.begin(), m_retiring.end(),
                                       [raw](const std::unique_ptr<SipStack> &s) { return s.get() == raw; });
                if (it != m_retiring.end())
                    m_retiring.erase(it);
            },
            Qt::QueuedConnection);
    });
}

} // namespace merrow
