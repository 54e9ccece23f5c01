// CoreBloc: construction, close, what it hooks into, and the navigation, connectivity and close
// request events.
#include "bloc/core/core_bloc.h"

#include "bloc/core/core_navigation_menu.h"
#include "bloc/voip/voip_bloc.h"
#include "core/error_reporter.h"
#include "core/translations.h"
#include "models/cache/callback_cache.h"
#include "repositories/audio_device_repository.h"
#include "repositories/call_history_repository.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"
#include "repositories/contact_book_repository.h"
#include "repositories/messenger_chat_wss_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/power_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "repositories/window_repository.h"

namespace merrow {

namespace {

// Fills a result cache for the pages that come later; nobody waits for it. A load cut short by the
// close of the session is no failure.
template <class T>
QCoro::Task<> warmCache(QCoro::Task<T> load)
{
    // Failures end here because no caller awaits the task, so an exception that left it would go
    // unnoticed.
    try {
        co_await std::move(load);
    } catch (const CallbackCacheCancelled &) {
    } catch (...) {
        log().e(QStringLiteral("CoreBloc:_warmCache"), std::current_exception());
    }
}

// Builds the first state for the base class, before any member of the controller exists, and
// therefore takes the repositories as parameters. Without a stored user the status is online and
// the name is the translated "Unknown".
CoreState initialState(UserRepository &users, SettingsRepository &settings, const QDateTime &now)
{
    const std::optional<User> user = users.getUser();
    const Settings stored = settings.getSettings();
    CoreState state;
    state.pageTitle = CoreNavigationMenu::titleOf(CoreNavigationMenu::dialerIndex);
    state.navigationIndex = CoreNavigationMenu::dialerIndex;
    // Assumed until the connectivity listener reports otherwise through InternetNotAvailableEvent.
    state.isInternetAvailable = true;
    state.appStatus = user ? user->appStatus : AppStatus::online;
    state.displayName = user ? user->username : tr("Unknown");
    state.lang = stored.applicationSettings.lang;
    state.lastCheckVersionTime = now;
    state.selectedAudioInput = stored.notificationsAndSoundsSettings.audioInput;
    state.selectedAudioOutput = stored.notificationsAndSoundsSettings.audioOutput;
    return state;
}

} // namespace

// The base class is initialised before the members, so initialState still reads the dependencies
// before they are moved into m_deps. From then on only m_deps may be used, as m_voip does.
CoreBloc::CoreBloc(Dependencies dependencies, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("CoreBloc"), initialState(dependencies.users, dependencies.settings, time.clock->now()), time,
           parent),
      m_deps(std::move(dependencies)), m_voip(&m_deps.voip)
{
    log().d(QStringLiteral("CoreBloc:constructor"));
    setErrorReportingUser();
    // Connected before any hook is taken, so that a close finds the clean-up in place.
    connect(this, &BlocBase::closed, this, [this] { onClosed(); });

    // The first deadline lies one full interval ahead, and the event queued below asks for the
    // statistic without waiting for it.
    setCallStatisticTimer(time.clock->now().addMSecs(kCallStatisticInterval.count()));
    setCheckVersionTimer();
    add(SetQELCallStatisticRedisEvent{});

    if (m_deps.watchTopRoute) {
        m_topRoute = m_deps.watchTopRoute([this](const QString &name) {
            // An empty route name becomes nullopt, so the state tells "no named page" from a page
            // with a name.
            if (!isClosed())
                add(CoreChangeCurrentPageEvent{name.isEmpty() ? std::nullopt : std::optional<QString>(name)});
        });
    }

    // A timed do-not-disturb that was running when the program stopped.
    if (const std::optional<User> user = m_deps.users.getUser();
        user && (user->appStatus == AppStatus::dnd1h || user->appStatus == AppStatus::dnd1d)) {
        // With a stored end the timer is set to that same moment, so a restart does not lengthen
        // the period. Without one there is no moment to wait for, and the status changes to the
        // untimed dnd.
        if (user->dndUntil)
            setDndTimer(*user->dndUntil);
        else
            add(UserSetAppStatusCoreEvent{AppStatus::dnd});
    }
    hookUp();
}

CoreBloc::~CoreBloc()
{
    close(); // while the members the close steps use still exist
}

// The channels, connectivity, caches, audio devices, window and power events, in this order.
void CoreBloc::hookUp()
{
    runWebSockets();
    addWebSocketsListeners();

    // Made before the monitor's first finding (a start with a stored user), this hears it and runs
    // the reconnection steps once; made later, it hears only changes.
    m_connection = m_deps.connectivity.listen([this] { onConnected(); }, [this] { onDisconnected(); });

    add(CheckVersionEvent{});

    // The returned tasks are dropped on purpose: a QCoro coroutine runs on without its task
    // object. The three loads therefore proceed side by side, and a failure in one does not stop
    // the others.
    warmCache(m_deps.callHistory.getCachedCallHistoryList());
    warmCache(m_deps.contactBook.getCachedContactBookData());
    warmCache(m_deps.clientsOnSite.getCachedClientsOnSite());

    add(DialogsWSSCoreEvent{});
    add(CoreInitAudioDeviceEvent{});

    m_audioDevicesChangeListener = m_deps.audioDevices.addListener([this] {
        if (!isClosed())
            add(CoreChangeAudioDeviceEvent{true});
    });

    m_windowCloseRequested = m_deps.window.onCloseRequested([this] {
        if (!isClosed())
            add(CloseAppEvent{});
    });
    m_windowResized = m_deps.window.onResized([this] { onWindowResized(); });
    // With the window's own closing held back, a close request arrives as CloseAppEvent and only
    // raises a flag in the state until it is cancelled or confirmed.
    m_deps.window.setPreventClose(true);

    // The order of the two callbacks matters: the first handles waking up, the second asks to
    // close the program in the same way as the window does.
    m_sleep = m_deps.power.listen({
        PowerRepository::plain([this] { onWokeUp(); }),
        PowerRepository::plain([this] {
            if (!isClosed())
                add(CloseAppEvent{});
        }),
    });
}

// Runs on the closed signal, which the destructor also brings about through close(). Disposing the
// caches cuts short the loads that warmCache still waits for. The hooks are released before the
// channels are destroyed, so the teardown of a channel cannot call back into this controller.
void CoreBloc::onClosed()
{
    log().d(QStringLiteral("CoreBloc:close"));
    m_deps.callHistory.dispose();
    m_deps.contactBook.dispose();
    m_deps.clientsOnSite.dispose();
    releaseHooks();
    destroyWebSockets();
    m_dndTimer.cancel();
    m_dndDeadline.reset();
    m_callStatisticTimer.cancel();
    m_resizeTimer.cancel();
    m_checkVersionTimer.cancel();
    if (ErrorReporter *reporter = log().errorReporter())
        reporter->setUser(std::nullopt);
}

// Nothing the constructor hooked into reaches a closed controller.
void CoreBloc::releaseHooks()
{
    // A subscription member added to the class must be added to this list as well, or its callback
    // stays registered after the close.
    for (Subscription *hook : {&m_notificationWSSListener, &m_messengerChatWSSListener, &m_audioDevicesChangeListener,
                               &m_connection, &m_sleep, &m_topRoute, &m_windowCloseRequested, &m_windowResized})
        hook->reset();
}

void CoreBloc::setErrorReportingUser()
{
    ErrorReporter *reporter = log().errorReporter();
    if (!reporter)
        return;
    // Without a user the reporter is left as it is and only a warning is logged; onClosed later
    // clears whatever user was set.
    const std::optional<User> user = m_deps.users.getUser();
    if (!user) {
        log().w(QStringLiteral("CoreBloc:constructor: no signed-in user is stored for error reporting"));
        return;
    }
    reporter->setUser(ErrorReportUser{QString::number(user->id), user->username, user->qelSip});
}

// Awaits a task that no caller waits for and logs its failure under the label. Both parameters are
// taken by value so that they live in the coroutine frame; references could dangle once the caller
// has returned at the first suspension.
QCoro::Task<> CoreBloc::runDetached(QCoro::Task<> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

void CoreBloc::handle(const NavigatePageCoreEvent &event)
{
    log().d(QStringLiteral("CoreBloc:_coreNavigatePage"));
    // Title and index change in one emit, so no listener sees the new page under the old title.
    emit(state().copyWith({.pageTitle = CoreNavigationMenu::titleOf(event.index), .navigationIndex = event.index}));
}

void CoreBloc::handle(const InternetAvailableEvent &)
{
    log().d(QStringLiteral("CoreBloc:_internetConnected"));
    m_deps.users.sendJyxSipStatus();
    emit(state().copyWith({.isInternetAvailable = true}));
}

void CoreBloc::handle(const InternetNotAvailableEvent &)
{
    log().d(QStringLiteral("CoreBloc:_internetNotConnected"));
    emit(state().copyWith({.isInternetAvailable = false}));
}

void CoreBloc::handle(const CloseAppEvent &)
{
    log().d(QStringLiteral("CoreBloc:_closeAppHandler"));
    // Nothing is closed here. CancelCloseAppEvent lowers this flag again, while
    // ConfirmCloseAppEvent leaves it raised and sets confirmedCloseWindows beside it.
    emit(state().copyWith({.closeWindows = true}));
}

void CoreBloc::handle(const CancelCloseAppEvent &)
{
    log().d(QStringLiteral("CoreBloc:_cancelCloseAppHandler"));
    emit(state().copyWith({.closeWindows = false}));
}

void CoreBloc::handle(const ConfirmCloseAppEvent &)
{
    log().d(QStringLiteral("CoreBloc:_confirmCloseWindowAppHandler"));
    emit(state().copyWith({.confirmedCloseWindows = true}));
}

void CoreBloc::handle(const CoreChangeCurrentPageEvent &event)
{
    log().d(QStringLiteral("CoreBloc:_coreChangeCurrentPage: ") + event.pageName.value_or(QStringLiteral("null")));
    emit(state().copyWith({.currentPageName = event.pageName}));
}

void CoreBloc::runWebSockets()
{
    const QString label = QStringLiteral("CoreBloc:_runWebSockets");
    // Each channel has its own try block, so a failure to connect notifications does not keep the
    // messenger from connecting.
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
    NotificationWSSListener notifications;
    notifications.onNewDialog = [this] { onNewDialog(); };
    notifications.onDialogTaken = [this] {
        if (!isClosed())
            add(DialogsWSSCoreEvent{});
    };
    // A closed dialog needs the same answer as a taken one, a new DialogsWSSCoreEvent, so the
    // callback is copied.
    notifications.onDialogClosed = notifications.onDialogTaken;
    notifications.onCall = [this](const QString &clientId, const QString &caller, const QString &to) {
        if (isClosed())
            return;
        log().d(QStringLiteral("VoipBloc:onCallEvent number: ") + caller + QStringLiteral(", clientId: ") + clientId
                + QStringLiteral(", to: ") + to);
        if (m_voip)
            m_voip->add(SetClientDataFromTelephonyEvent{caller, clientId, QString(), to});
    };
    notifications.onOutboundCall = [this](const QString &to, const QString &from) {
        // The called number takes the first place here, where an incoming call has its caller, so
        // the first field is the other party both times. An outbound notification brings no client
        // id, and that field stays empty.
        if (!isClosed() && m_voip)
            m_voip->add(SetClientDataFromTelephonyEvent{to, QString(), from, QString()});
    };
    notifications.onTransferCall = [this](const QString &caller, const QString &originClid) {
        if (!isClosed() && m_voip)
            m_voip->add(SetActiveCallNumberAfterTransferEvent{caller, originClid});
    };
    m_notificationWSSListener = m_deps.notificationChannel.addListener(std::move(notifications));
    m_messengerChatWSSListener = m_deps.messengerChannel.addListener(
        MessengerChatWSSListener{[this](const MessengerWSSDialogChat &chat) { onMessengerChat(chat); }});
}

void CoreBloc::destroyWebSockets()
{
    // Used for the final close, unlike closeWebSockets, which disposes the channels on a lost
    // connection and lets runWebSockets connect them again later.
    m_deps.notificationChannel.destroy();
    m_deps.messengerChannel.destroy();
}

void CoreBloc::onConnected()
{
    if (isClosed())
        return;
    // Brings everything that may have gone stale offline up to date: the internet flag, the
    // dialogs, the version check and the call statistic, whose interval starts afresh from now.
    // The channels are connected again last.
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
    // Queues the state change and starts closing both channels without waiting, so that
    // onConnected can open them anew.
    add(InternetNotAvailableEvent{});
    closeWebSockets();
}

void CoreBloc::onWokeUp()
{
    if (isClosed())
        return;
    rearmDeadlines();
    // The VoIP controller closes independently of this one, so its own closed flag is checked too
    // before an event is added. The channels are connected again in either case.
    if (m_voip && !m_voip->isClosed())
        m_voip->add(ReconnectVoIPEvent{});
    runWebSockets();
}

void CoreBloc::onWindowResized()
{
    if (isClosed())
        return;
    // The size is stored at every resize, and the timer is restarted each time; onClosed cancels
    // it if it is still running.
    storeAppSize(m_deps.window.size());
    restartResizeTimer();
}

} // namespace merrow
