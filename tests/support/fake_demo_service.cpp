/*
 * Joins one API server and one WebSocket server into a complete demo that an outside program can
 * drive. The constructor starts the channels, installs the scripted data area by area, then adds
 * four admin POST routes. The messenger script's client handle is kept, so a client's message
 * first changes the dialog the API reports and is then pushed on the channel. A peer call takes
 * two steps: callFromPeer() records the login once the peer has accepted the call, and
 * peerCallRings() uses up that record to announce it.
 */
#include "support/fake_demo_service.h"

#include "support/fake_call_history.h"
#include "support/fake_caller_info.h"
#include "support/fake_contact_book.h"
#include "support/fake_site_visitors.h"

#include <QTimer>

#include <stdexcept>

namespace merrow::test {

FakeDemoService::FakeDemoService(QObject *parent) : QObject(parent)
{
    // m_api already listens at this point, because its constructor binds the port or throws. The
    // channels need this explicit start, and stage() later hands out their port.
    if (!m_channels.start())
        throw std::runtime_error("the fake WebSocket server cannot listen on 127.0.0.1");
    scriptSignIn(m_api, m_manager);
    scriptCallerInfo(m_api, m_manager);
    // The handle shares its state with the scripted RPC handlers. messengerPath() and
    // pushClientMessage() dereference it, so it has to be set before the routes below can be
    // called.
    m_clients = scriptMessenger(m_api, m_manager);
    scriptContactBook(m_api);
    scriptCallHistory(m_api);
    scriptSiteVisitors(m_api);

    m_api.onRest("POST", QString::fromLatin1(clientMessagePath), [this](const FakeRequest &request) {
        const FakeJson body = request.json;
        // A missing key or a value that is not a string becomes an empty QString instead of a JSON
        // exception. Without "dialogId" the request therefore ends in the 404, while a missing
        // "text" is written as an empty message.
        const auto text = [&body](const char *key) {
            return body.is_object() && body.contains(key) && body[key].is_string()
                ? QString::fromStdString(body[key].get<std::string>())
                : QString();
        };
        const std::optional<int> pushed = pushClientMessage(text("dialogId"), text("text"));
        // A count of 0 is still a success: the dialog has the new message although nobody was
        // connected to receive it.
        if (!pushed)
            return FakeReply::json(FakeJson{{"error", "Dialog not found"}}, 404);
        return FakeReply::json(FakeJson{{"pushed", *pushed}});
    });
    m_api.onRest("POST", QString::fromLatin1(peerCallPath), [this](const FakeRequest &request) {
        const FakeJson &body = request.json;
        const QString to = body.is_object() && body.contains("to") && body["to"].is_string()
            ? QString::fromStdString(body["to"].get<std::string>())
            : QString();
        switch (callFromPeer(to)) {
        case PeerCall::placed:
            return FakeReply::json(FakeJson{{"calling", to.toStdString()}});
        case PeerCall::unknownLogin:
            return FakeReply::json(FakeJson{{"error", "Unknown SIP login"}}, 404);
        case PeerCall::noPeer:
            break;
        }
        return FakeReply::json(FakeJson{{"error", "The demo peer is not running"}}, 503);
    });
    m_api.onRest("POST", QString::fromLatin1(nextVersionPath), [this](const FakeRequest &request) {
        const FakeJson &body = request.json;
        const std::string severity = body.is_object() && body.contains("severity") && body["severity"].is_string()
            ? body["severity"].get<std::string>()
            : std::string();
        if (severity == "none") {
            // A queued reply is used once and goes ahead of the scripted one, so later version
            // checks fall back to the normal answer. Two posts before a check line up two replies,
            // used in the order posted.
            m_api.queueRpc(QStringLiteral("checkVersion"), FakeReply::result(false));
        } else if (severity == "critical" || severity == "major" || severity == "minor") {
            m_api.queueRpc(QStringLiteral("checkVersion"),
                           FakeReply::result(FakeJson{{"severity", severity}}));
        } else {
            return FakeReply::json(FakeJson{{"error", "severity: critical, major, minor or none"}}, 400);
        }
        return FakeReply::json(FakeJson{{"nextVersionCheck", severity}});
    });
    m_api.onRest("POST", QString::fromLatin1(offlinePath), [this](const FakeRequest &request) {
        const FakeJson &body = request.json;
        // A quoted "60" or a fraction such as 60.5 is not a JSON integer. It leaves seconds at 0,
        // which the range check below refuses along with the real out-of-range values.
        const bool given = body.is_object() && body.contains("seconds") && body["seconds"].is_number_integer();
        const long long seconds = given ? body["seconds"].get<long long>() : 0;
        if (seconds < 1 || seconds > kMaxOfflineSeconds)
            return FakeReply::json(FakeJson{{"error", "seconds: 1 to 600"}}, 400);
        // After this reply has gone out.
        QTimer::singleShot(0, this, [this, seconds] { m_api.stopAnswering(std::chrono::seconds(seconds)); });
        return FakeReply::json(FakeJson{{"offlineFor", seconds}});
    });
}

FakeDemoService::~FakeDemoService() = default;

StageValues FakeDemoService::stage() const
{
    StageValues values;
    values.apiBaseUrl = m_api.baseUrl();
    values.wssHost = QStringLiteral("127.0.0.1");
    values.wssNotificationPort = m_channels.port();
    values.wssMessengerPort = m_channels.port();
    values.sipRealm = m_manager.sipRealm;
    // No STUN: nothing leaves the machine, and calls between programs here use loopback candidates.
    values.serviceStunServer.clear();
    values.publicStunServers.clear();
    values.iceLoopbackCandidates = true;
    // The program's web links open the demo's own pages.
    values.siteUrl = m_pages.baseUrl();
    values.webAppUrl = m_pages.baseUrl() + QStringLiteral("/app");
    values.reportsUrl = m_pages.baseUrl() + QStringLiteral("/reports/");
    values.personalDataEmail = QStringLiteral("privacy@example.com");
    return values;
}

QString FakeDemoService::notificationPath() const
{
    // Takes the first project with a messenger id, the same rule as FakeMessengerData::demo(), so
    // both channel paths belong to one project. Without such a project the path is empty.
    for (const FakeProject &project : m_manager.projects) {
        if (!project.veskId.isEmpty())
            return QStringLiteral("/ws/") + QString::number(project.id);
    }
    return {};
}

QString FakeDemoService::messengerPath() const
{
    return QStringLiteral("/ws/") + m_clients->veskId();
}

std::optional<int> FakeDemoService::pushClientMessage(const QString &dialogId, const QString &text)
{
    // The dialog is changed before the push, so a program that reacts to the event by fetching the
    // dialog already finds the message there.
    const std::optional<FakeJson> update = m_clients->clientWrites(dialogId, text);
    if (!update)
        return std::nullopt;
    return m_channels.pushEvent(messengerPath(), QStringLiteral("message_from_vesk"), *update);
}

QString FakeDemoService::peerNumber() const
{
    return FakeCallerInfo{}.knownCallerId;
}

FakeDemoService::PeerCall FakeDemoService::callFromPeer(const QString &login)
{
    // The login is checked before the peer, so a wrong login is reported as unknown even when no
    // peer is running.
    const bool known = std::any_of(m_manager.projects.begin(), m_manager.projects.end(),
                                   [&](const FakeProject &project) { return project.sipLogins.contains(login); });
    if (!known)
        return PeerCall::unknownLogin;
    if (!m_peerCaller)
        return PeerCall::noPeer;
    if (!m_peerCaller(login))
        return PeerCall::noPeer;
    // Recorded only after the peer has accepted, so a refused call leaves no entry behind. The
    // ring therefore has to be reported after m_peerCaller has returned. Two calls to one login
    // make two entries.
    m_unannouncedCalls << login;
    return PeerCall::placed;
}

void FakeDemoService::peerCallRings(const QString &login)
{
    // Removes a single entry, so a repeated ring report for the same call finds nothing and is not
    // announced again.
    if (!m_unannouncedCalls.removeOne(login))
        return;
    // peerNumber() is the plain login that can be dialled; the announcement puts "+" in front of
    // it.
    m_channels.pushEvent(notificationPath(), QStringLiteral("call"),
                         FakeJson{{"clientId", FakeCallerInfo{}.knownClientId.toStdString()},
                                  {"caller", "+" + peerNumber().toStdString()},
                                  {"to", login.toStdString()}});
}

} // namespace merrow::test
