#pragma once

#include "core/app_urls.h"
#include "support/fake_messenger.h"
#include "support/fake_service.h"
#include "support/fake_sign_in.h"
#include "support/fake_wss_server.h"
#include "support/demo_pages.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrow::test {

// The whole fake service as merrow-fake-service runs it, on 127.0.0.1: the API server with the demo
// data of every area, and the WebSocket server of both channels. One admin call stands in for a
// messenger client: POST "/admin/client-message" with {"dialogId": ..., "text": ...} adds the
// client's message to that dialog and pushes the update on the messenger channel; the reply is
// {"pushed": <connections that got it>}, or 404 for an unknown dialog. Another one has the demo
// peer call the manager: POST "/admin/peer-call" with {"to": "<SIP login>"} (see callFromPeer()).
// Two more show the banners and the update sheet: POST "/admin/next-version" with {"severity":
// "critical" | "major" | "minor" | "none"} makes the next version check answer that severity, and
// POST "/admin/offline" with {"seconds": 1 to 600} has the API server stop answering that long.
// The web addresses of the stage point at small pages on 127.0.0.1 (DemoPages).
class FakeDemoService : public QObject {
    Q_OBJECT
public:
    // Throws when a server cannot listen.
    explicit FakeDemoService(QObject *parent = nullptr);
    ~FakeDemoService() override;

    FakeService &api() { return m_api; }
    FakeWssServer &channels() { return m_channels; }
    const FakeManager &manager() const { return m_manager; }

    // The stage that points the program at this service (every address on 127.0.0.1, no STUN server).
    // The SIP server is not part of it: sipPort stays the production one.
    StageValues stage() const;
    // The channel paths of the demo manager: "/ws/101" and "/ws/vesk-101".
    QString notificationPath() const;
    QString messengerPath() const;

    // The client of dialog `dialogId` writes `text`: the update is pushed on the messenger channel.
    // The number of connections that got it; none for an unknown dialog.
    std::optional<int> pushClientMessage(const QString &dialogId, const QString &text);

    // The demo peer's SIP login, a plain number anyone can dial: the caller the CRM knows.
    QString peerNumber() const;
    // Who places the demo peer's calls (merrow-fake-service: its merrow-demo-peer child); it answers
    // false when it can't.
    void setPeerCaller(std::function<bool(const QString &login)> caller) { m_peerCaller = std::move(caller); }
    enum class PeerCall { placed, unknownLogin, noPeer };
    // The demo peer calls a SIP login of the demo manager. Once the call rings there
    // (peerCallRings), the notification channel announces it ("call" with the peer's number and the
    // analytics client the demo knows), as the service announces a call it routes: the program
    // finds the visitor behind the call it has just been offered.
    PeerCall callFromPeer(const QString &login);
    // The demo peer reports that its call to `login` rings; announced once per call asked for.
    void peerCallRings(const QString &login);

    static constexpr const char *clientMessagePath = "/admin/client-message";
    static constexpr const char *peerCallPath = "/admin/peer-call";
    static constexpr const char *nextVersionPath = "/admin/next-version";
    static constexpr const char *offlinePath = "/admin/offline";
    static constexpr int kMaxOfflineSeconds = 600;

private:
    FakeManager m_manager;
    DemoPages m_pages;
    FakeService m_api;
    FakeWssServer m_channels;
    std::optional<FakeMessengerClients> m_clients;
    std::function<bool(const QString &login)> m_peerCaller;
    QStringList m_unannouncedCalls; // logins the peer was asked to call, not yet announced
};

} // namespace merrow::test
