// CoreBloc: availability and do-not-disturb, version checks, call statistics, the settings and
// the timers behind them.
#include "bloc/core/core_bloc.h"

#include "core/translations.h"
#include "repositories/call_statistic_repository.h"
#include "repositories/notification_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/user_repository.h"
#include "repositories/version_repository.h"
#include "repositories/window_repository.h"

#include <algorithm>
#include <utility>

namespace merrow {

namespace {

// The time left until `at`; nothing when it has passed.
Millis timeLeft(const Clock &clock, const QDateTime &at)
{
    return Millis(std::max<qint64>(0, clock.now().msecsTo(at)));
}

} // namespace

void CoreBloc::handle(const NewerVersionIsAvailableEvent &event)
{
    log().d(QStringLiteral("CoreBloc:_showVersionNotification"));
    if (event.severity != NewVersionSeverity::none)
        m_deps.notifications.notify(tr("Newer version is available"),
                                    tr("There is a newer version available for downloading"));
    emit(state().copyWith({.newVersionSeverity = event.severity, .lastCheckVersionTime = time().clock->now()}));
}

void CoreBloc::handle(const UserSetAppStatusCoreEvent &event)
{
    setUserAppStatus(event.appStatus);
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

QCoro::Task<> CoreBloc::handle(const SetQELCallStatisticRedisEvent &)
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

QCoro::Task<> CoreBloc::handle(const CheckVersionEvent &)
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

void CoreBloc::handle(const ApplyAppSettingsEvent &)
{
    const QString label = QStringLiteral("CoreBloc:_applyAppSettingsHandler");
    log().d(label);
    try {
        ApplicationSettings settings = m_deps.settings.getSettings().applicationSettings;
        const QSize shown = m_deps.window.size();
        if (!std::exchange(m_windowSetUp, true) && !shown.isEmpty()) {
            // Signed in: the window keeps the size the manager gave it on the sign-in page (before
            // sign-in nobody stores a resize), and that size is the one stored from now on.
            settings.appWidth = shown.width();
            settings.appHeight = shown.height();
            storeAppSize(shown);
        }
        if (m_deps.setupWindowSize)
            m_deps.setupWindowSize(settings);
        emit(state().copyWith({.lang = settings.lang}));
    } catch (...) {
        log().e(label, std::current_exception());
    }
}

QCoro::Task<> CoreBloc::handle(const CoreSaveSettingsToCloudEvent &event)
{
    const QString label = QStringLiteral("CoreBloc:_coreSaveSettingsToCloud");
    log().d(label);
    const bool report = event.report;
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

void CoreBloc::handle(const CoreResetSaveSettingsToCloudSuccessEvent &)
{
    log().d(QStringLiteral("CoreBloc:_coreResetSaveSettingsToCloudState"));
    emit(state().copyWith({.isSaveSettingsToCloudSuccess = std::nullopt}));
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

} // namespace merrow
