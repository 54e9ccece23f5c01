#pragma once

#include "core/app_urls.h"
#include "support/fake_messenger.h"
#include "support/fake_service.h"
#include "support/fake_sign_in.h"
#include "support/fake_wss_server.h"

#include <QObject>
#include <QString>

#include <optional>

namespace merrow::test {

// The whole fake service as merrow-fake-service runs it, on 127.0.0.1: the API server with the demo
// data of every area, and the WebSocket server of both channels. One admin call stands in for a
// messenger client: POST "/admin/client-message" with {"dialogId": ..., "text": ...} adds the
// client's message to that dialog and pushes the update on the messenger channel; the reply is
// {"pushed": <connections that got it>}, or 404 for an unknown dialog.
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

    static constexpr const char *clientMessagePath = "/admin/client-message";

private:
    FakeManager m_manager;
    FakeService m_api;
    FakeWssServer m_channels;
    std::optional<FakeMessengerClients> m_clients;
};

} // namespace merrow::test
