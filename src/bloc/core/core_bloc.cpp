#include "bloc/core/core_bloc.h"

#include "bloc/core/core_navigation_menu.h"
#include "bloc/voip/voip_bloc.h"
#include "core/error_reporter.h"
#include "core/translations.h"
#include "platform/window_control.h"
#include "repositories/audio_device_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/messenger_api_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "repositories/version_repository.h"
#include "models/cache/callback_cache.h"

#include <algorithm>
#include <stdexcept>

namespace merrow {

namespace {

// Runs a started task to its end without anyone waiting for it; a failure is logged under `label`.
template <class T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

// Fills a result cache for the pages that come later; nobody waits for it. A load cut short by the
// close of the session is no failure.
template <class T>
QCoro::Task<> warmCache(QCoro::Task<T> load)
{
    try {
        co_await std::move(load);
    } catch (const CallbackCacheCancelled &) {
    } catch (...) {
        log().e(QStringLiteral("CoreBloc:_warmCache"), std::current_exception());
    }
}

CoreState initialState(UserRepository &users, SettingsRepository &settings, const QDateTime &now)
{
    const std::optional<User> user = users.getUser();
    const Settings stored = settings.getSettings();
    CoreState state;
    state.pageTitle = CoreNavigationMenu::titleOf(CoreNavigationMenu::dialerIndex);
    state.navigationIndex = CoreNavigationMenu::dialerIndex;
    state.isInternetAvailable = true;
    state.appStatus = user ? user->appStatus : AppStatus::online;
    state.displayName = user ? user->username : tr("Unknown");
    state.lang = stored.applicationSettings.lang;
    state.lastCheckVersionTime = now;
    state.selectedAudioInput = stored.notificationsAndSoundsSettings.audioInput;
    state.selectedAudioOutput = stored.notificationsAndSoundsSettings.audioOutput;
    return state;
}

// The time left until `at`; nothing when it has passed.
Millis timeLeft(const Clock &clock, const QDateTime &at)
{
    return Millis(std::max<qint64>(0, clock.now().msecsTo(at)));
}

} // namespace

CoreBloc::CoreBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("CoreBloc"), initialState(dependencies.users, dependencies.settings, time.clock->now()), time,
           parent),
      m_deps(std::move(dependencies)), m_voip(&m_deps.voip)
{
    log().d(QStringLiteral("CoreBloc:constructor"));
    setErrorReportingUser();
    registerHandlers();
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });

    setCallStatisticTimer(time.clock->now().addMSecs(kCallStatisticInterval.count()));
    setCheckVersionTimer();
    add(SetQELCallStatisticRedisEvent{});

    if (m_deps.watchTopRoute) {
        m_topRoute = m_deps.watchTopRoute(this, [this](const QString &name) {
            if (!isClosed())
                add(CoreChangeCurrentPageEvent{name.isEmpty() ? std::nullopt : std::optional<QString>(name)});
        });
    }

    // A timed do-not-disturb that was running when the program stopped.
    if (const std::optional<User> user = m_deps.users.getUser();
        user && (user->appStatus == AppStatus::dnd1h || user->appStatus == AppStatus::dnd1d)) {
        if (user->dndUntil)
            setDndTimer(*user->dndUntil);
        else
            add(UserSetAppStatusCoreEvent{AppStatus::dnd});
    }

    runWebSockets();
    addWebSocketsListeners();

    // Created before the monitor's first finding (a start with a stored user), this hears it and
    // runs the reconnection steps once; created later, it hears only changes.
    m_connection.emplace(
        m_deps.connectivity, [this] { onConnected(); }, [this] { onDisconnected(); });

    add(CheckVersionEvent{});

    warmCache(m_deps.callHistory.getCachedCallHistoryList());
    warmCache(m_deps.contactBook.getCachedContactBookData());
    warmCache(m_deps.clientsOnSite.getCachedClientsOnSite());

    add(DialogsWSSCoreEvent{});
    add(CoreInitAudioDeviceEvent{});

    m_audioDevicesChangeListener = std::make_shared<AudioDevicesChangeListener>(AudioDevicesChangeListener{[this] {
        if (!isClosed())
            add(CoreChangeAudioDeviceEvent{true});
    }});
    m_deps.audioDevices.addListener(m_audioDevicesChangeListener);

    m_windowCloseRequested = connect(&m_deps.window, &WindowControl::closeRequested, this, [this] {
        if (!isClosed())
            add(CloseAppEvent{});
    });
    m_windowResized = connect(&m_deps.window, &WindowControl::resized, this, [this] { onWindowResized(); });
    m_deps.window.setPreventClose(true);

    m_sleep.emplace(m_deps.power,
                    DesktopSleepHelper::Callbacks{
                        DesktopSleepHelper::plain([this] { onWokeUp(); }),
                        DesktopSleepHelper::plain([this] {
                            if (!isClosed())
                                add(CloseAppEvent{});
                        }),
                    });
}

CoreBloc::~CoreBloc()
{
    close(); // while the members the close steps use still exist
}

void CoreBloc::onClosed()
{
    log().d(QStringLiteral("CoreBloc:close"));
    m_deps.callHistory.dispose();
    m_deps.contactBook.dispose();
    m_deps.clientsOnSite.dispose();
    removeListeners();
    destroyWebSockets();
    m_dndTimer.cancel();
    m_dndDeadline.reset();
    m_callStatisticTimer.cancel();
    m_resizeTimer.cancel();
    m_checkVersionTimer.cancel();
    if (ErrorReporter *reporter = log().errorReporter())
        reporter->setUser(std::nullopt);
}

void CoreBloc::setErrorReportingUser()
{
    ErrorReporter *reporter = log().errorReporter();
    if (!reporter)
        return;
    const std::optional<User> user = m_deps.users.getUser();
    if (!user) {
        log().w(QStringLiteral("CoreBloc:constructor: no signed-in user is stored for error reporting"));
        return;
    }
    reporter->setUser(ErrorReportUser{QString::number(user->id), user->username, user->qelSip});
}

void CoreBloc::registerHandlers()
{
    on<NavigatePageCoreEvent>(QStringLiteral("CoreBloc:_coreNavigatePage"), [this](const NavigatePageCoreEvent &e) {
        log().d(QStringLiteral("CoreBloc:_coreNavigatePage"));
        emit(state().copyWith({.pageTitle = CoreNavigationMenu::titleOf(e.index), .navigationIndex = e.index}));
    });
    on<InternetAvailableEvent>(QStringLiteral("CoreBloc:_internetConnected"), [this](const InternetAvailableEvent &) {
        log().d(QStringLiteral("CoreBloc:_internetConnected"));
        m_deps.users.sendJyxSipStatus();
        emit(state().copyWith({.isInternetAvailable = true}));
    });
    on<InternetNotAvailableEvent>(QStringLiteral("CoreBloc:_internetNotConnected"),
                                  [this](const InternetNotAvailableEvent &) {
                                      log().d(QStringLiteral("CoreBloc:_internetNotConnected"));
                                      emit(state().copyWith({.isInternetAvailable = false}));
                                  });
    on<NewerVersionIsAvailableEvent>(
        QStringLiteral("CoreBloc:_showVersionNotification"), [this](const NewerVersionIsAvailableEvent &e) {
            log().d(QStringLiteral("CoreBloc:_showVersionNotification"));
            if (e.severity != NewVersionSeverity::none)
                m_deps.notifications.notify(tr("Newer version is available"),
                                            tr("There is a newer version available for downloading"));
            emit(state().copyWith({.newVersionSeverity = e.severity, .lastCheckVersionTime = time().clock->now()}));
        });
    on<UserSetAppStatusCoreEvent>(QStringLiteral("CoreBloc:_userSetAppStatusCoreEvent"),
                                  [this](const UserSetAppStatusCoreEvent &e) { setUserAppStatus(e.appStatus); });
    on<DialogsWSSCoreEvent>(QStringLiteral("CoreBloc:_dialogsWSSCoreEvent"),
                            [this](const DialogsWSSCoreEvent &) { return countDialogs(); });
    on<CloseAppEvent>(QStringLiteral("CoreBloc:_closeAppHandler"), [this](const CloseAppEvent &) {
        log().d(QStringLiteral("CoreBloc:_closeAppHandler"));
        emit(state().copyWith({.closeWindows = true}));
    });
    on<CancelCloseAppEvent>(QStringLiteral("CoreBloc:_cancelCloseAppHandler"), [this](const CancelCloseAppEvent &) {
        log().d(QStringLiteral("CoreBloc:_cancelCloseAppHandler"));
        emit(state().copyWith({.closeWindows = false}));
    });
    on<ConfirmCloseAppEvent>(QStringLiteral("CoreBloc:_confirmCloseWindowAppHandler"),
                             [this](const ConfirmCloseAppEvent &) {
                                 log().d(QStringLiteral("CoreBloc:_confirmCloseWindowAppHandler"));
                                 emit(state().copyWith({.confirmedCloseWindows = true}));
                             });
    on<SetQELCallStatisticRedisEvent>(QStringLiteral("CoreBloc:_setQELCallStatisticRedisEvent"),
                                      [this](const SetQELCallStatisticRedisEvent &) { return reportCallStatistic(); });
    on<ApplyAppSettingsEvent>(
        QStringLiteral("CoreBloc:_applyAppSettingsHandler"), [this](const ApplyAppSettingsEvent &) {
            const QString label = QStringLiteral("CoreBloc:_applyAppSettingsHandler");
            log().d(label);
            try {
                const ApplicationSettings settings = m_deps.settings.getSettings().applicationSettings;
                if (m_deps.setupWindowSize)
                    m_deps.setupWindowSize(settings);
                emit(state().copyWith({.lang = settings.lang}));
            } catch (...) {
                log().e(label, std::current_exception());
            }
        });
    on<CheckVersionEvent>(QStringLiteral("CoreBloc:_checkVersionHandler"),
                          [this](const CheckVersionEvent &) { return checkVersion(); });
    on<CoreSaveSettingsToCloudEvent>(
        QStringLiteral("CoreBloc:_coreSaveSettingsToCloud"),
        [this](const CoreSaveSettingsToCloudEvent &e) { return saveSettingsToCloud(e.report); });
    on<CoreResetSaveSettingsToCloudSuccessEvent>(
        QStringLiteral("CoreBloc:_coreResetSaveSettingsToCloudSuccess"),
        [this](const CoreResetSaveSettingsToCloudSuccessEvent &) {
            log().d(QStringLiteral("CoreBloc:_coreResetSaveSettingsToCloudState"));
            emit(state().copyWith({.isSaveSettingsToCloudSuccess = std::nullopt}));
        });
    on<CoreChangeCurrentPageEvent>(
        QStringLiteral("CoreBloc:_coreChangeCurrentPage"), [this](const CoreChangeCurrentPageEvent &e) {
            log().d(QStringLiteral("CoreBloc:_coreChangeCurrentPage: ") + e.pageName.value_or(QStringLiteral("null")));
            emit(state().copyWith({.currentPageName = e.pageName}));
        });
    registerAudioHandlers();
}

void CoreBloc::registerAudioHandlers()
{
    on<CoreChangeAudioDeviceEvent>(QStringLiteral("CoreBloc:_coreChangeAudioDeviceEvent"),
                                   [this](const CoreChangeAudioDeviceEvent &) { return initAudioDevices(true); });
    on<CoreInitAudioDeviceEvent>(QStringLiteral("CoreBloc:_coreInitAudioDeviceEvent"),
                                 [this](const CoreInitAudioDeviceEvent &) { return initAudioDevices(false); });

    on<CoreUpdateAudioInputEvent>(
        QStringLiteral("CoreBloc:_coreUpdateAudioInputEvent"),
        [this](const CoreUpdateAudioInputEvent &e) { return updateAudioDevice(e.device, true); });
    on<CoreUpdateAudioOutputEvent>(
        QStringLiteral("CoreBloc:_coreUpdateAudioOutputEvent"),
        [this](const CoreUpdateAudioOutputEvent &e) { return updateAudioDevice(e.device, false); });
    on<CoreSelectAudioDeviceErrorEvent>(QStringLiteral("CoreBloc:_coreSelectAudioDeviceErrorEvent"),
                                        [this](const CoreSelectAudioDeviceErrorEvent &) {
                                            log().d(QStringLiteral("CoreBloc:_coreSelectAudioDeviceErrorEvent"));
                                            emit(state().copyWith({.isSelectAudioDeviceError = true}));
                                        });
}

// Availability: stored with the user, reported to the work-distribution service, and for a timed
// do-not-disturb an end time with its timer.
void CoreBloc::setUserAppStatus(AppStatus status)
{
    const QString label = QStringLiteral("CoreBloc:_userSetAppStatusCoreEvent");
    log().d(label);
    std::optional<User> user = m_deps.users.getUser();
    if (!user) {
        log().e(label, QStringLiteral("no signed-in user is stored"));
        return;
    }
    user->appStatus = status;
    const QDateTime now = time().clock->now();
    switch (status) {
    case AppStatus::dnd1h:
        user->dndUntil = now.addSecs(kDnd1hSeconds);
        setDndTimer(*user->dndUntil);
        break;
    case AppStatus::dnd1d:
        user->dndUntil = now.addSecs(kDnd1dSeconds);
        setDndTimer(*user->dndUntil);
        break;
    case AppStatus::online:
    case AppStatus::dnd:
        user->dndUntil.reset();
        cancelDndTimer();
        break;
    }
    m_deps.users.setUser(*user);
    m_deps.users.sendJyxSipStatus();
    emit(state().copyWith({.appStatus = status}));
}

void CoreBloc::setDndTimer(const QDateTime &until)
{
    log().d(QStringLiteral("CoreBloc:_setDndTimer"));
    m_dndDeadline = until;
    m_dndTimer = time().timers->singleShot(timeLeft(*time().clock, until), this, [this] {
        m_dndDeadline.reset();
        if (isClosed())
            return;
        // Shown as they stand, like the incoming-call notification.
        m_deps.notifications.notify(QStringLiteral("Dear Manager"),
                                    QStringLiteral("You are back to online status now"));
        add(UserSetAppStatusCoreEvent{AppStatus::online});
    });
}

void CoreBloc::cancelDndTimer()
{
    m_dndTimer.cancel();
    m_dndDeadline.reset();
}

void CoreBloc::setCallStatisticTimer(const QDateTime &at)
{
    m_callStatisticDeadline = at;
    m_callStatisticTimer = time().timers->singleShot(timeLeft(*time().clock, at), this, [this] {
        if (isClosed())
            return;
        add(SetQELCallStatisticRedisEvent{});
        setCallStatisticTimer(time().clock->now().addMSecs(kCallStatisticInterval.count()));
    });
}

void CoreBloc::setCheckVersionTimer()
{
    m_checkVersionTimer = time().timers->periodic(kCheckVersionInterval, this, [this] {
        if (!isClosed())
            add(CheckVersionEvent{});
    });
}

void CoreBloc::restartResizeTimer()
{
    m_resizeTimer = time().timers->singleShot(kResizeUploadDelay, this, [this] {
        if (!isClosed())
            add(CoreSaveSettingsToCloudEvent{false});
    });
}

// Timers stand still while the machine sleeps: deadlines that count in wall time are armed again
// for the time really left (fired at once when it passed during the sleep).
void CoreBloc::rearmDeadlines()
{
    if (m_dndDeadline)
        setDndTimer(*m_dndDeadline);
    if (m_callStatisticTimer.isActive())
        setCallStatisticTimer(m_callStatisticDeadline);
}

void CoreBloc::runWebSockets()
{
    const QString label = QStringLiteral("CoreBloc:_runWebSockets");
    try {
        m_deps.notificationChannel.connect();
    } catch (...) {
        log().e(label, std::current_exception());
    }
    try {
        m_deps.messengerChannel.connect();
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

void CoreBloc::closeWebSockets()
{
    // Both closes start now; a reconnection that follows must not find one still pending.
    runDetached(m_deps.notificationChannel.dispose(), QStringLiteral("CoreBloc:_closeWebSockets"));
    runDetached(m_deps.messengerChannel.dispose(), QStringLiteral("CoreBloc:_closeWebSockets"));
}

void CoreBloc::addWebSocketsListeners()
{
    auto notifications = std::make_shared<NotificationWSSListener>();
    notifications->onNewDialog = [this] { onNewDialog(); };
    notifications->onDialogTaken = [this] {
        if (!isClosed())
            add(DialogsWSSCoreEvent{});
    };
    notifications->onDialogClosed = notifications->onDialogTaken;
    notifications->onCall = [this](const QString &clientId, const QString &caller, const QString &to) {
        if (isClosed())
            return;
        log().d(QStringLiteral("VoipBloc:onCallEvent number: ") + caller + QStringLiteral(", clientId: ") + clientId
                + QStringLiteral(", to: ") + to);
        if (m_voip)
            m_voip->add(SetClientDataFromTelephonyEvent{caller, clientId, QString(), to});
    };
    notifications->onOutboundCall = [this](const QString &to, const QString &from) {
        if (!isClosed() && m_voip)
            m_voip->add(SetClientDataFromTelephonyEvent{to, QString(), from, QString()});
    };
    notifications->onTransferCall = [this](const QString &caller, const QString &originClid) {
        if (!isClosed() && m_voip)
            m_voip->add(SetActiveCallNumberAfterTransferEvent{caller, originClid});
    };
    m_notificationWSSListener = std::move(notifications);
    m_deps.notificationChannel.addListener(m_notificationWSSListener);

    m_messengerChatWSSListener = std::make_shared<MessengerChatWSSListener>(
        MessengerChatWSSListener{[this](const MessengerWSSDialogChat &chat) { onMessengerChat(chat); }});
    m_deps.messengerChannel.addListener(m_messengerChatWSSListener);
}

void CoreBloc::removeListeners()
{
    m_deps.notificationChannel.removeListener(m_notificationWSSListener);
    m_deps.messengerChannel.removeListener(m_messengerChatWSSListener);
    m_deps.audioDevices.removeListener(m_audioDevicesChangeListener);
    // The rest of what the constructor hooked into: nothing of it reaches a closed controller.
    m_connection.reset();
    m_sleep.reset();
    disconnect(m_topRoute);
    disconnect(m_windowCloseRequested);
    disconnect(m_windowResized);
}

void CoreBloc::destroyWebSockets()
{
    m_deps.notificationChannel.destroy();
    m_deps.messengerChannel.destroy();
}

void CoreBloc::onConnected()
{
    if (isClosed())
        return;
    add(InternetAvailableEvent{});
    add(DialogsWSSCoreEvent{});
    add(CheckVersionEvent{});
    setCallStatisticTimer(time().clock->now().addMSecs(kCallStatisticInterval.count()));
    add(SetQELCallStatisticRedisEvent{});
    runWebSockets();
}

void CoreBloc::onDisconnected()
{
    if (isClosed())
        return;
    add(InternetNotAvailableEvent{});
    closeWebSockets();
}

void CoreBloc::onWokeUp()
{
    if (isClosed())
        return;
    rearmDeadlines();
    if (m_voip && !m_voip->isClosed())
        m_voip->add(ReconnectVoIPEvent{});
    runWebSockets();
}

void CoreBloc::onWindowResized()
{
    if (isClosed())
        return;
    storeAppSize(m_deps.window.size());
    restartResizeTimer();
}

void CoreBloc::storeAppSize(QSize size)
{
    const QString label = QStringLiteral("CoreBloc:_storeAppSize");
    log().d(label);
    try {
        Settings settings = m_deps.settings.getSettings();
        settings.applicationSettings.appWidth = size.width();
        settings.applicationSettings.appHeight = size.height();
        m_deps.settings.setSettings(settings);
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

bool CoreBloc::isMessengerPushEnabled()
{
    return m_deps.settings.getSettings().notificationsAndSoundsSettings.isMessengerPushNotificationEnabled;
}

void CoreBloc::onNewDialog()
{
    if (isClosed())
        return;
    if (isMessengerPushEnabled())
        m_deps.notifications.notify(tr("Dear Manager"), tr("You have a new dialog in queue"));
    add(DialogsWSSCoreEvent{});
}

void CoreBloc::onMessengerChat(const MessengerWSSDialogChat &chat)
{
    if (isClosed())
        return;
    if (chat.id != m_openedDialogId && chat.isLastMessageFromClient() && isMessengerPushEnabled())
        m_deps.notifications.notify(tr("Dear Manager"), tr("You have a message from ") + chat.client);
    add(DialogsWSSCoreEvent{});
}

// The messenger badge: the queue plus my open dialogs whose last message came from the client.
QCoro::Task<> CoreBloc::countDialogs()
{
    const QString label = QStringLiteral("CoreBloc:_dialogsWSSCoreEvent");
    log().d(label);
    const quint64 ticket = ++m_badgeTickets;
    try {
        const int queue = co_await m_deps.messenger.getDialogsWithoutManager();
        if (isClosed())
            co_return;
        const std::vector<MessengerDialog> opened = co_await m_deps.messenger.getOpenedDialogsByManager();
        if (isClosed())
            co_return;
        if (ticket < m_badgeApplied) {
            log().d(label + QStringLiteral(": a newer count is already shown"));
            co_return;
        }
        m_badgeApplied = ticket;
        const auto answered = std::count_if(opened.begin(), opened.end(), [](const MessengerDialog &dialog) {
            return dialog.direction == MessengerDialogChatMessageDirection::fromClient;
        });
        const int count = queue + static_cast<int>(answered);
        if (count < 1) {
            m_deps.taskbar.clearNotification();
            emit(state().copyWith({.navigationMenuNotifyValues = state().removeNavigationMenuNotifyIndex()}));
        } else {
            m_deps.taskbar.setNotificationNumber(count);
            emit(state().copyWith({.navigationMenuNotifyValues = state().addNavigationMenuNotifyIndex(count)}));
        }
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

// The audio-device policy: the stored devices when listed (at start), else the system defaults; no
// device or a failed probe makes the manager unavailable and shows the device error.
QCoro::Task<> CoreBloc::initAudioDevices(bool changed)
{
    const QString label = changed ? QStringLiteral("CoreBloc:CoreChangeAudiDeviceEvent")
                                  : QStringLiteral("CoreBloc:CoreInitAudioDeviceEvent");
    log().d(label);
    try {
        const auto inputs = co_await m_deps.audioDevices.getInputDevices();
        const auto outputs = co_await m_deps.audioDevices.getOutputDevices();
        const bool available = co_await m_deps.audioDevices.checkAudioDevicesAreAvailable();
        const auto defaultInput = co_await m_deps.audioDevices.getDefaultInputDevice();
        const auto defaultOutput = co_await m_deps.audioDevices.getDefaultOutputDevice();
        if (isClosed())
            co_return;
        const std::optional<bool> listChanged = changed ? std::optional<bool>(true) : std::nullopt;
        if (inputs && !inputs->isEmpty() && outputs && !outputs->isEmpty() && available) {
            std::optional<AudioDevice> input = defaultInput;
            std::optional<AudioDevice> output = defaultOutput;
            if (!changed) {
                const NotificationsAndSoundsSettings stored =
                    m_deps.settings.getSettings().notificationsAndSoundsSettings;
                if (stored.audioInput && inputs->contains(*stored.audioInput))
                    input = stored.audioInput;
                if (stored.audioOutput && outputs->contains(*stored.audioOutput))
                    output = stored.audioOutput;
            }
            if (input)
                runDetached(m_deps.audioDevices.setInputDevice(*input), label);
            if (output)
                runDetached(m_deps.audioDevices.setOutputDevice(*output), label);
            emit(state().copyWith({.mediaDeviceAccessError = false,
                                   .listAudioOutputDevices = outputs,
                                   .listAudioInputDevices = inputs,
                                   .selectedAudioInput = input,
                                   .selectedAudioOutput = output,
                                   .isAudioDevicesListChanged = listChanged}));
        } else {
            add(UserSetAppStatusCoreEvent{AppStatus::dnd});
            emit(state().copyWith({.mediaDeviceAccessError = true,
                                   .listAudioOutputDevices = outputs,
                                   .listAudioInputDevices = inputs,
                                   .selectedAudioInput = defaultInput,
                                   .selectedAudioOutput = defaultOutput,
                                   .isAudioDevicesListChanged = listChanged}));
        }
    } catch (...) {
        log().e(label, std::current_exception());
        add(CoreSelectAudioDeviceErrorEvent{});
    }
}

// Selects, stores and shows a device chosen on the settings page.
QCoro::Task<> CoreBloc::updateAudioDevice(AudioDevice device, bool input)
{
    const QString label = input ? QStringLiteral("CoreBloc:_coreUpdateAudioInputEvent")
                                : QStringLiteral("CoreBloc:_coreUpdateAudioOutputEvent");
    log().d(label);
    try {
        if (input)
            co_await m_deps.audioDevices.setInputDevice(device);
        else
            co_await m_deps.audioDevices.setOutputDevice(device);
        if (isClosed())
            co_return;
        Settings settings = m_deps.settings.getSettings();
        (input ? settings.notificationsAndSoundsSettings.audioInput
               : settings.notificationsAndSoundsSettings.audioOutput) = device;
        m_deps.settings.setSettings(settings);
        emit(input ? state().copyWith({.selectedAudioInput = device})
                   : state().copyWith({.selectedAudioOutput = device}));
    } catch (...) {
        log().d(label, exceptionText(std::current_exception()));
        add(CoreSelectAudioDeviceErrorEvent{});
    }
}

QCoro::Task<> CoreBloc::reportCallStatistic()
{
    const QString label = QStringLiteral("CoreBloc:SetQELCallStatisticRedisEvent");
    log().d(label);
    try {
        const bool accepted = co_await m_deps.callStatistic.setQELCallStatisticRedis();
        log().d(label + QStringLiteral(": ") + (accepted ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (...) {
        // Nothing waits for the report; the next one goes at the next reconnection or in 24 h.
        log().reportUncaught(label, std::current_exception());
    }
}

QCoro::Task<> CoreBloc::checkVersion()
{
    const QString label = QStringLiteral("CoreBloc:_checkVersionHandler");
    log().d(label);
    co_await delay(kCheckVersionDelay);
    if (isClosed())
        co_return;
    // A failure of the server call ends the handler; the controller reports it as unhandled.
    const QString answer = co_await m_deps.version.checkVersion();
    if (answer == newVersionSeverityName(NewVersionSeverity::none))
        co_return;
    NewVersionSeverity severity = NewVersionSeverity::none;
    if (const auto known = newVersionSeverityByName(answer))
        severity = *known;
    else
        log().e(label, QStringLiteral("unknown severity: ") + answer);
    if (!isClosed())
        add(NewerVersionIsAvailableEvent{severity});
}

QCoro::Task<> CoreBloc::saveSettingsToCloud(bool report)
{
    const QString label = QStringLiteral("CoreBloc:_coreSaveSettingsToCloud");
    log().d(label);
    try {
        co_await m_deps.settings.saveSettingsToCloud();
        if (report && !isClosed())
            emit(state().copyWith({.isSaveSettingsToCloudSuccess = true}));
    } catch (...) {
        log().e(label, std::current_exception());
        if (!isClosed())
            emit(state().copyWith({.isSaveSettingsToCloudSuccess = false}));
    }
}

} // namespace merrow
