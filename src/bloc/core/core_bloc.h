#pragma once

#include "bloc/bloc.h"
#include "bloc/core/core_event.h"
#include "bloc/core/core_state.h"
#include "core/subscription.h"
#include "models/settings/settings.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

namespace merrow {

class AudioDeviceRepository;
class CallHistoryRepository;
class CallStatisticRepository;
class ClientsOnSiteRepository;
class ConnectivityRepository;
class ContactBookRepository;
class MessengerAPIRepository;
class MessengerChatWSSRepository;
class NotificationRepository;
class NotificationTaskbarRepository;
class NotificationWSSRepository;
class PowerRepository;
class SettingsRepository;
class UserRepository;
class VersionRepository;
class VoIPBloc;
class WindowRepository;
struct MessengerWSSDialogChat;

// Calls `onTopRoute` with the name of the route on top after every change of the navigation history
// (empty for a route without a name), until the subscription is released.
using TopRouteWatch = std::function<Subscription(std::function<void(const QString &name)> onTopRoute)>;

// The main controller of the signed-in program: availability and do-not-disturb, connectivity, both
// WebSocket channels, version checks, the audio-device policy, the messenger badge, desktop
// notifications, the settings upload, call statistics and the close request. One per signed-in
// session, next to the call controller it feeds. Everything it hooks into at construction is
// released when it closes, so a closed controller is never called again.
//
// Its work is split by concern: construction, close and the hooks (core_bloc.cpp), availability,
// version checks, statistics and settings (core_bloc_status.cpp), the messenger badge
// (core_bloc_messenger.cpp) and the audio devices (core_bloc_audio.cpp).
class CoreBloc final : public Bloc<CoreBloc, CoreState, CoreEvent> {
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
        ConnectivityRepository &connectivity;
        PowerRepository &power;
        WindowRepository &window;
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
    friend Bloc;

    // Navigation, connectivity and the close request (core_bloc.cpp).
    void handle(const NavigatePageCoreEvent &event);
    void handle(const InternetAvailableEvent &event);
    void handle(const InternetNotAvailableEvent &event);
    void handle(const CloseAppEvent &event);
    void handle(const CancelCloseAppEvent &event);
    void handle(const ConfirmCloseAppEvent &event);
    void handle(const CoreChangeCurrentPageEvent &event);
    // Availability, versions, statistics and settings (core_bloc_status.cpp).
    void handle(const NewerVersionIsAvailableEvent &event);
    void handle(const UserSetAppStatusCoreEvent &event);
    QCoro::Task<> handle(const SetQELCallStatisticRedisEvent &event);
    void handle(const ApplyAppSettingsEvent &event);
    QCoro::Task<> handle(const CheckVersionEvent &event);
    QCoro::Task<> handle(const CoreSaveSettingsToCloudEvent &event);
    void handle(const CoreResetSaveSettingsToCloudSuccessEvent &event);
    // The messenger badge (core_bloc_messenger.cpp).
    QCoro::Task<> handle(const DialogsWSSCoreEvent &event);
    // The audio devices (core_bloc_audio.cpp).
    QCoro::Task<> handle(const CoreChangeAudioDeviceEvent &event);
    QCoro::Task<> handle(const CoreInitAudioDeviceEvent &event);
    QCoro::Task<> handle(const CoreUpdateAudioInputEvent &event);
    QCoro::Task<> handle(const CoreUpdateAudioOutputEvent &event);
    void handle(const CoreSelectAudioDeviceErrorEvent &event);

    // What the constructor hooks into, and its release at close.
    void hookUp();
    void onClosed();
    void releaseHooks();

    // Timers. Do-not-disturb and statistics deadlines are wall-clock times, armed again on wake-up.
    void setDndTimer(const QDateTime &until);
    void cancelDndTimer();
    void setCallStatisticTimer(const QDateTime &at);
    void setCheckVersionTimer();
    void restartResizeTimer();
    void rearmDeadlines();

    // The channels and the rest of what the constructor hooks into.
    void runWebSockets();
    void closeWebSockets();
    void addWebSocketsListeners();
    void destroyWebSockets();
    void onConnected();
    void onDisconnected();
    void onWokeUp();
    void onWindowResized();
    void onMessengerChat(const MessengerWSSDialogChat &chat);
    void onNewDialog();

    QCoro::Task<> initAudioDevices(bool changed);
    QCoro::Task<> updateAudioDevice(AudioDevice device, bool input);
    void setUserAppStatus(AppStatus status);
    void storeAppSize(QSize size);
    bool isMessengerPushEnabled();
    void setErrorReportingUser();
    // Runs a started task to its end without anyone waiting for it; a failure is logged under `label`.
    static QCoro::Task<> runDetached(QCoro::Task<> task, QString label);

    Dependencies m_deps;
    QPointer<VoIPBloc> m_voip;
    QString m_openedDialogId;
    Timer m_dndTimer;
    Timer m_callStatisticTimer;
    Timer m_resizeTimer;
    Timer m_checkVersionTimer;
    std::optional<QDateTime> m_dndDeadline;
    QDateTime m_callStatisticDeadline;
    bool m_windowSetUp = false; // the first setup of the session keeps the window's size
    // The hooks, released at close in this order.
    Subscription m_notificationWSSListener;
    Subscription m_messengerChatWSSListener;
    Subscription m_audioDevicesChangeListener;
    Subscription m_connection;
    Subscription m_sleep;
    Subscription m_topRoute;
    Subscription m_windowCloseRequested;
    Subscription m_windowResized;
    // Badge counts in flight: each takes a ticket; only a newer one than the last applied is applied.
    quint64 m_badgeTickets = 0;
    quint64 m_badgeApplied = 0;
};

} // namespace merrow
