// Both channels against a real secure WebSocket server on 127.0.0.1; timers on virtual time.
#include "data_providers/wss_data_providers/messenger_chat_wss_data_provider.h"
#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_wss_repository.h"
#include "support/fake_wss_server.h"
#include "support/log_capture.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kWait = 10s;

class WssChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        trustTestCa();
        ASSERT_TRUE(server.start());
        stage.wssHost = QStringLiteral("127.0.0.1");
        stage.wssNotificationPort = server.port();
        stage.wssMessengerPort = server.port();
        notifications = std::make_unique<NotificationWSSRepository>([this] { return ids; }, stage, timers.source());
        messenger = std::make_unique<MessengerChatWSSRepository>([this] { return ids; }, stage, timers.source());
    }
    void TearDown() override
    {
        notifications.reset();
        messenger.reset();
        server.stop();
        QCoreApplication::processEvents();
    }

    // Connects both channels and waits until the server holds both connections.
    void connectBoth()
    {
        notifications->connect();
        messenger->connect();
        notifications->channel()->setJitterSource([] { return 1.0; });
        messenger->channel()->setJitterSource([] { return 1.0; });
        ASSERT_TRUE(waitUntil([&] { return server.openConnections(kNotificationPath) == 1; }, kWait));
        ASSERT_TRUE(waitUntil([&] { return server.openConnections(kMessengerPath) == 1; }, kWait));
    }

    // Waits (real time) until no connection attempt of `channel` is still under way.
    static void settle(WebSocketsDataProvider *channel)
    {
        QCoreApplication::processEvents(); // what the last step of virtual time started
        ASSERT_TRUE(waitUntil([&] { return !channel->isConnecting(); }, kWait));
        QCoreApplication::processEvents();
    }

    // Moves virtual time by `total` in steps, letting the network answer after each step.
    void run(WebSocketsDataProvider *channel, Millis total, Millis step = 500ms)
    {
        for (Millis done{0}; done < total; done += step) {
            timers.advance(step);
            settle(channel);
        }
    }

    int connectAttempts() const { return logs.count("[D]", "]:connect"); }

    static inline const QString kNotificationPath = QStringLiteral("/ws/12345");
    static inline const QString kMessengerPath = QStringLiteral("/ws/vesk-7");

    LogCapture logs;
    VirtualClock clock;
    VirtualTimers timers{clock};
    FakeWssServer server;
    StageValues stage;
    std::optional<ChannelIds> ids = ChannelIds{QStringLiteral("12345"), QStringLiteral("vesk-7")};
    std::unique_ptr<NotificationWSSRepository> notifications;
    std::unique_ptr<MessengerChatWSSRepository> messenger;

    QStringList calls;
    const NotificationWSSListener notificationListener = [this] {
        NotificationWSSListener l;
        l.onCall = [this](const QString &c, const QString &f, const QString &t) { calls << "call " + c + f + t; };
        l.onNewDialog = [this] { calls << "newDialog"; };
        return l;
    }();
    const MessengerChatWSSListener messengerListener{
        [this](const MessengerWSSDialogChat &chat) { calls << "chat " + chat.id; }};
    std::vector<Subscription> listening; // released before the repositories go

    void keep(Subscription subscription) { listening.push_back(std::move(subscription)); }

    // Pushes a "new_dialog_vesk" and waits until the listener heard it.
    bool notificationArrives()
    {
        const auto before = calls.count("newDialog");
        if (server.pushEvent(kNotificationPath, "new_dialog_vesk", Json::object()) != 1)
            return false;
        return waitUntil([&] { return calls.count("newDialog") == before + 1; }, kWait);
    }
};

} // namespace

TEST_F(WssChannels, BothChannelsOpenWithTheirAddressesAndHeadersAndDeliverEvents)
{
    connectBoth();
    ASSERT_EQ(server.handshakes().size(), 2u);
    for (const auto &handshake : server.handshakes()) {
        EXPECT_EQ(handshake.count("Host"), 1) << handshake.path.toStdString();
        EXPECT_EQ(handshake.count("Upgrade"), 1);
        EXPECT_EQ(handshake.count("Connection"), 1);
        EXPECT_EQ(handshake.count("Content-Length"), 1);
        EXPECT_EQ(handshake.value("Content-Length"), "0");
        EXPECT_TRUE(handshake.value("Host").startsWith("127.0.0.1"));
        EXPECT_EQ(handshake.value("Upgrade").toLower(), "websocket");
    }
    keep(notifications->addListener(notificationListener));
    keep(messenger->addListener(messengerListener));

    server.pushEvent(kNotificationPath, "call", {{"clientId", "c"}, {"caller", "1"}, {"to", "2"}});
    server.pushEvent(kMessengerPath, "message_from_vesk",
                     {{"dialog_id", "d7"}, {"messages", Json::array()}, {"client", "Ann"}});
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }, kWait));
    EXPECT_TRUE(calls.contains("call c12"));
    EXPECT_TRUE(calls.contains("chat d7"));

    // Keep-alive pings are answered: the connections stay up.
    run(notifications->channel(), 10s, 1s);
    EXPECT_EQ(server.handshakes().size(), 2u);
    EXPECT_TRUE(notificationArrives());

    notifications->connect(); // already connected: only logged
    EXPECT_EQ(logs.count("[D]", "]: is already connected"), 1);
    EXPECT_EQ(server.handshakes().size(), 2u);
}

TEST_F(WssChannels, BadFramesAreLoggedAndTheConnectionStays)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    server.pushText(kNotificationPath, "not json");
    server.pushText(kNotificationPath, R"({"eventid":"call"})");
    server.pushText(kNotificationPath, R"({"text":{}})");
    server.pushBinary(kNotificationPath, QByteArray("\x01\x02", 2));
    ASSERT_TRUE(waitUntil([&] { return logs.errors() == 4; }, kWait));
    EXPECT_EQ(logs.errors("binary"), 1);
    EXPECT_TRUE(notificationArrives());
    EXPECT_EQ(server.handshakeCount(kNotificationPath), 1);
}

TEST_F(WssChannels, ListenerAddedBeforeConnectIsDropped)
{
    keep(notifications->addListener(notificationListener));
    keep(messenger->addListener(messengerListener));
    connectBoth();
    EXPECT_EQ(notifications->channel()->listenerCount(), 0u);
    EXPECT_EQ(messenger->channel()->listenerCount(), 0u);
    server.pushEvent(kNotificationPath, "new_dialog_vesk", Json::object());
    server.pushEvent(kMessengerPath, "message_from_vesk",
                     {{"dialog_id", "d"}, {"messages", Json::array()}, {"client", "A"}});
    // Both arrive, and no listener hears them.
    ASSERT_TRUE(waitUntil([&] { return logs.count("[D]", "listenersCount 0") == 2; }, kWait));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(WssChannels, ServerCloseReconnectsOnceAtOnce)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    server.closeConnections(kNotificationPath);
    // No timer needs to fire: the first reconnect is immediate.
    ASSERT_TRUE(waitUntil([&] { return server.handshakeCount(kNotificationPath) == 2; }, kWait));
    ASSERT_TRUE(waitUntil([&] { return server.openConnections(kNotificationPath) == 1; }, kWait));
    EXPECT_TRUE(notificationArrives());

    // A dropped TCP connection reports an error and the end of the stream: still one reconnect.
    run(notifications->channel(), 2s); // a ping answered: the connection is proven
    server.dropConnections(kNotificationPath);
    ASSERT_TRUE(waitUntil([&] { return server.handshakeCount(kNotificationPath) == 3; }, kWait));
    settle(notifications->channel());
    // An event over the new connection: by the time it arrives, the old connection has told all
    // it had to tell.
    EXPECT_TRUE(notificationArrives());
    EXPECT_EQ(server.handshakeCount(kNotificationPath), 3);
    EXPECT_FALSE(notifications->channel()->isReconnectPending());
    EXPECT_EQ(server.handshakeCount(kMessengerPath), 1); // the other channel was not touched
}

TEST_F(WssChannels, ServerRestartIsSurvivedWithOneReconnectPerChannel)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    keep(messenger->addListener(messengerListener));
    server.stop();
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 2; }, kWait));
    settle(notifications->channel());
    settle(messenger->channel());
    EXPECT_TRUE(notificationArrives());
    server.pushEvent(kMessengerPath, "message_from_vesk",
                     {{"dialog_id", "d2"}, {"messages", Json::array()}, {"client", "B"}});
    EXPECT_TRUE(waitUntil([&] { return calls.contains("chat d2"); }, kWait));
    // Events went over the new connections, so the old ones have said all they had to say.
    EXPECT_EQ(server.handshakeCount(kNotificationPath), 2);
    EXPECT_EQ(server.handshakeCount(kMessengerPath), 2);
}

TEST_F(WssChannels, DisposeStaysClosedAndConnectReopensWithTheSameListeners)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    notifications->dispose();
    messenger->dispose();
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, kWait));
    run(notifications->channel(), 60s, 5s);
    EXPECT_EQ(server.handshakes().size(), 2u);
    EXPECT_FALSE(notifications->channel()->isConnected());

    notifications->connect();
    messenger->connect();
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 2; }, kWait));
    EXPECT_TRUE(notificationArrives());
}

TEST_F(WssChannels, DestroyClosesForGoodAndConnectUsesTheCurrentIds)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    notifications->destroy();
    messenger->destroy();
    EXPECT_EQ(notifications->channel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, kWait));
    for (int i = 0; i < 12; ++i) {
        timers.advance(5s);
        QCoreApplication::processEvents();
    }

    // A new sign-in with another account and no messenger id.
    ids = ChannelIds{QStringLiteral("777"), std::nullopt};
    notifications->connect();
    messenger->connect();
    EXPECT_EQ(messenger->channel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections("/ws/777") == 1; }, kWait));
    // Nothing went to the old addresses meanwhile: an attempt started before this connection
    // would have reached the server before it.
    EXPECT_EQ(server.handshakes().size(), 3u);
    EXPECT_EQ(notifications->channel()->listenerCount(), 0u);
    keep(messenger->addListener(messengerListener)); // no channel: dropped

    // Signed out: connect needs a stored user.
    notifications->destroy();
    ids.reset();
    EXPECT_THROW(notifications->connect(), NoStoredUserError);
    EXPECT_THROW(messenger->connect(), NoStoredUserError);
}

TEST_F(WssChannels, RefusingServerIsRetriedWithBackOffAndListenersWorkWhenItIsBack)
{
    connectBoth();
    keep(notifications->addListener(notificationListener));
    auto *channel = notifications->channel();
    std::vector<long long> attemptsAt; // virtual seconds after the server stopped
    const Millis stoppedAt = clock.steadyNow();
    logs.onLine = [&](const QString &line) {
        if (line.contains("/ws/12345]:connect"))
            attemptsAt.push_back(
                std::chrono::duration_cast<std::chrono::seconds>(clock.steadyNow() - stoppedAt).count());
    };
    logs.clear();
    server.stop(); // closes the connections and refuses new ones
    run(channel, 60s);
    logs.onLine = nullptr;
    // At once, then after 1, 2, 4, 8 and 16 s; the next comes 30 s later.
    EXPECT_EQ(attemptsAt, (std::vector<long long>{0, 1, 3, 7, 15, 31}));
    EXPECT_EQ(connectAttempts(), 12); // the messenger channel did the same
    EXPECT_GT(logs.warnings("]:onError"), 0);
    EXPECT_EQ(logs.errors(), 0);

    ASSERT_TRUE(server.restart());
    run(channel, 31s, 1s);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 2; }, kWait));
    EXPECT_TRUE(notificationArrives());
}

TEST_F(WssChannels, DisposeDuringBackOffStopsTheRetries)
{
    connectBoth();
    server.stop();
    run(notifications->channel(), 10s);
    EXPECT_TRUE(notifications->channel()->isReconnectPending());
    notifications->dispose();
    messenger->dispose();
    EXPECT_FALSE(notifications->channel()->isReconnectPending());
    const int attempts = connectAttempts();
    run(notifications->channel(), 60s, 5s);
    EXPECT_EQ(connectAttempts(), attempts);
    ASSERT_TRUE(server.restart());
    notifications->connect(); // the next connect opens at once
    ASSERT_TRUE(waitUntil([&] { return server.openConnections(kNotificationPath) == 1; }, kWait));
}

TEST_F(WssChannels, ServerThatStopsAnsweringPingsIsLeftAndRetriedWithoutAStorm)
{
    notifications->connect();
    auto *channel = notifications->channel();
    channel->setJitterSource([] { return 1.0; });
    keep(notifications->addListener(notificationListener));
    ASSERT_TRUE(waitUntil([&] { return server.openConnections(kNotificationPath) == 1; }, kWait));
    server.setAnswerPings(false);
    run(channel, 60s);
    // Each connection opens, misses a pong and is left; never-proven connections back off.
    const int handshakes = server.handshakeCount(kNotificationPath);
    EXPECT_GE(handshakes, 3);
    EXPECT_LE(handshakes, 9);
    EXPECT_GE(logs.warnings("keep-alive ping was not answered"), 2);

    server.setAnswerPings(true);
    server.dropConnections();
    run(channel, 31s, 1s);
    ASSERT_TRUE(waitUntil([&] { return server.openConnections(kNotificationPath) == 1; }, kWait));
    run(channel, 4s, 1s);
    EXPECT_EQ(channel->failuresInARow(), 0); // proven again: the back-off starts over
    EXPECT_TRUE(notificationArrives());
}

TEST(ReconnectDelay, FirstAtOnceThenDoublingFromOneToThirtySecondsWithJitter)
{
    const std::vector<std::pair<int, long long>> expected = {{0, 0},     {1, 1000},  {2, 2000},  {3, 4000},  {4, 8000},
                                                             {5, 16000}, {6, 30000}, {7, 30000}, {50, 30000}};
    for (const auto &[failures, ms] : expected)
        EXPECT_EQ(reconnectDelay(failures, 1.0).count(), ms) << failures;
    EXPECT_EQ(reconnectDelay(1, 0.8).count(), 800);
    EXPECT_EQ(reconnectDelay(3, 1.2).count(), 4800);
    EXPECT_EQ(reconnectDelay(6, 1.2).count(), 30000); // never above the cap
    EXPECT_EQ(reconnectDelay(0, 1.2).count(), 0);
}
