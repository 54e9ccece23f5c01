#pragma once

#include "caller_info_fixture.h"

#include "data_providers/wss_data_providers/notification_wss_data_provider.h"
#include "platform/connectivity_monitor.h"
#include "repositories/connectivity_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/telephony_data_store_repository.h"
#include "repositories/tessar_info_repository.h"
#include "support/fake_system.h"
#include "support/fake_wss_server.h"
#include "support/wait.h"
#include "ui/notifications/snack_bar.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace merrow::test {

// The caller-information parts over the real repositories: the fake service with the demo data
// (API and notification channel) on 127.0.0.1, a signed-in manager of project 101, a connectivity
// monitor whose checks the test answers, and a window with a snack-bar host for the views.
class CallerInfoPartsFixture : public CallerInfoFixture {
protected:
    CallerInfoPartsFixture()
    {
        signIn(user(accessWith(std::chrono::hours(1))));
        if (!wss.start())
            throw std::runtime_error("the fake WebSocket server cannot listen");
        StageValues stage;
        stage.wssHost = QStringLiteral("127.0.0.1");
        stage.wssNotificationPort = wss.port();
        channel = std::make_unique<NotificationWSSRepository>(
            [] {
                return std::optional<ChannelIds>(ChannelIds{QStringLiteral("101"), std::nullopt});
            },
            stage, timers.source());
        channel->connect();
        if (!waitUntil([this] { return wss.openConnections(channelPath) == 1; }))
            throw std::runtime_error("the notification channel did not open");
        NotificationWSSListener markerListener;
        markerListener.onNewDialog = [this] { ++markers; };
        marker = channel->addListener(std::move(markerListener));
        auto fakeProbe = std::make_unique<FakeProbe>();
        probe = fakeProbe.get();
        connectivity =
            std::make_unique<ConnectivityMonitor>(std::move(fakeProbe), timers.source(), Millis(10'000), false);
        connectivityRepository = std::make_unique<ConnectivityRepository>(*connectivity);
        window.resize(400, 900);
        new QVBoxLayout(&window);
        SnackBarHost::install(&window, timers);
    }
    ~CallerInfoPartsFixture() override
    {
        // The parts close their controllers while the repositories they hook into still exist.
        qDeleteAll(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        QCoreApplication::processEvents();
        channel.reset();
        wss.stop();
        QCoreApplication::processEvents();
    }

    // Pushes a notification-channel event and lets it arrive.
    void push(const char *eventId, const Json &text)
    {
        ASSERT_EQ(wss.pushEvent(channelPath, QString::fromLatin1(eventId), text), 1);
        // A marker event behind it: once a listener has heard the marker, the event has arrived too.
        const int before = markers;
        ASSERT_EQ(wss.pushEvent(channelPath, QStringLiteral("new_dialog_vesk"), Json::object()), 1);
        ASSERT_TRUE(waitUntil([&] { return markers > before; }));
        QCoreApplication::processEvents();
    }
    std::size_t requestsOf(const char *method) const { return fake.requestsFor(QString::fromLatin1(method)).size(); }
    std::size_t listenersOnChannel() const { return channel->channel()->listenerCount(); }
    // Runs the queued work without moving time.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window))->current();
        return bar ? bar->text() : QString();
    }
    void show(QWidget *view)
    {
        window.layout()->addWidget(view);
        window.show();
        settle();
    }

    static inline const QString channelPath = QStringLiteral("/ws/101");
    // The demo caller as the channel writes it and as the call screen passes it.
    static inline const QString dialled = QStringLiteral("+380441234567");
    static inline const QString digits = QStringLiteral("380441234567");

    TessarInfoRepository tessarInfo{users, settings, makeTessarInfo(), makeMiniCrm()};
    SettingsRepository settingsRepository{settings};
    TelephonyDataStoreRepository telephony;
    FakeWssServer wss;
    std::unique_ptr<NotificationWSSRepository> channel;
    FakeProbe *probe = nullptr;
    std::unique_ptr<ConnectivityMonitor> connectivity;
    std::unique_ptr<ConnectivityRepository> connectivityRepository;
    RecordingUrlLauncher urls;
    QWidget window;
    int markers = 0;
    Subscription marker;
};

} // namespace merrow::test
