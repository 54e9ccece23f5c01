#pragma once

#include "bloc/bloc.h"
#include "bloc/core/core_event.h"
#include "bloc/core/core_state.h"
#include "models/settings/settings.h"
#include "platform/desktop_sleep_helper.h"
#include "repositories/connection_helper.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace merrow {

class AudioDeviceRepository;
class CallHistoryRepository;
class CallStatisticRepository;
class ClientsOnSiteRepository;
class ContactBookRepository;
class MessengerAPIRepository;
class MessengerChatWSSRepository;
class NotificationRepository;
class NotificationTaskbarRepository;
class NotificationWSSRepository;
class SettingsRepository;
class UserRepository;
class VersionRepository;
class VoIPBloc;
class WindowControl;
struct AudioDevicesChangeListener;
struct MessengerChatWSSListener;
struct MessengerWSSDialogChat;
struct NotificationWSSListener;

// Calls `onTopRoute` with the name of the route on top after every change of the navigation history
// (empty for a route without a name), tied to `context`, until the returned connection is cut.
using TopRouteWatch =
    std::function<QMetaObject::Connection(QObject *context, std::function<void(const QString &name)> onTopRoute)>;

// The main controller of the signed-in program: availability and do-not-disturb, connectivity, both
// WebSocket channels, version checks, the audio-device policy, the messenger badge, desktop
// notifications, the settings upload, call statistics and the close request. One per signed-in
// session, next to the call controller it feeds. Everything it hooks into at construction is
// released when it closes, so a closed controller is never called again.
class CoreBloc final : public Bloc<CoreState> {
    Q_OBJECT
public:
    struct Dependencies {
        UserRepository &users;
        NotificationRepository &notifications;
        NotificationTaskbarRepository &taskbar;
        VoIPBloc &voip;
        NotificationWSSRepository &notificationChannel;
        MessengerChatWSSRepository &messengerChannel;
        MessengerAPIRepository &messenger;
        SettingsRepository &settings;
        CallHistoryRepository &callHistory;
        ContactBookRepository &contactBook;
        ClientsOnSiteRepository &clientsOnSite;
        AudioDeviceRepository &audioDevices;
        VersionRepository &version;
        CallStatisticRepository &callStatistic;
        ConnectivityMonitor &connectivity;
        SystemPowerEvents &power;
        WindowControl &window;
        // Sizes the window from the application settings (size, limits, always on top).
        std::function<void(const ApplicationSettings &)> setupWindowSize;
        TopRouteWatch watchTopRoute;
    };

    static constexpr Millis kCallStatisticInterval{86'400'000};
    static constexpr Millis kCheckVersionInterval{14'400'000};
    static constexpr Millis kCheckVersionDelay{1'000};
    static constexpr Millis kResizeUploadDelay{300'000};
    static constexpr qint64 kDnd1hSeconds = 3'600;
    static constexpr qint64 kDnd1dSeconds = 86'400;

    CoreBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~CoreBloc() override;

    // The messenger dialog open on screen (empty: none); its messages raise no notification. The
    // messenger page sets it when a chat opens and clears it when the chat closes.
    const QString &openedDialogId() const { return m_openedDialogId; }
    void setOpenedDialogId(const QString &id) { m_openedDialogId = id; }

private:
    void registerHandlers();
    void registerAudioHandlers();
    void onClosed();

    // Timers. Do-not-disturb and statistics deadlines are wall-clock times, armed again on wake-up.
    void setDndTimer(const QDateTime &until);
    void cancelDndTimer();
    void setCallStatisticTimer(const QDateTime &at);
    void setCheckVersionTimer();
    void restartResizeTimer();
    void rearmDeadlines();

    // Channels and the rest of what the constructor hooks into.
    void runWebSockets();
    void closeWebSockets();
    void addWebSocketsListeners();
    void removeListeners();
    void destroyWebSockets();
    void onConnected();
    void onDisconnected();
    void onWokeUp();
    void onWindowResized();
    void onMessengerChat(const MessengerWSSDialogChat &chat);
    void onNewDialog();

    QCoro::Task<> countDialogs();
    QCoro::Task<> initAudioDevices(bool changed);
    QCoro::Task<> checkVersion();
    QCoro::Task<> saveSettingsToCloud(bool report);
    QCoro::Task<> updateAudioDevice(AudioDevice device, bool input);
    QCoro::Task<> reportCallStatistic();
    void setUserAppStatus(AppStatus status);
    void storeAppSize(QSize size);
    bool isMessengerPushEnabled();
    void setErrorReportingUser();

    Dependencies m_deps;
    QPointer<VoIPBloc> m_voip;
    QString m_openedDialogId;
    std::shared_ptr<NotificationWSSListener> m_notificationWSSListener;
    std::shared_ptr<MessengerChatWSSListener> m_messengerChatWSSListener;
    std::shared_ptr<AudioDevicesChangeListener> m_audioDevicesChangeListener;
    Timer m_dndTimer;
    Timer m_callStatisticTimer;
    Timer m_resizeTimer;
    Timer m_checkVersionTimer;
    std::optional<QDateTime> m_dndDeadline;
    QDateTime m_callStatisticDeadline;
    std::optional<ConnectionHelper> m_connection;
    std::optional<DesktopSleepHelper> m_sleep;
    QMetaObject::Connection m_topRoute;
    QMetaObject::Connection m_windowCloseRequested;
    QMetaObject::Connection m_windowResized;
    // Badge counts in flight: each takes a ticket; only a newer one than the last applied is applied.
    quint64 m_badgeTickets = 0;
    quint64 m_badgeApplied = 0;
};

} // namespace merrow
