/*
 * Turns requests, announced calls, live reports and reconnects into loads of a client's analytics,
 * and each load into one loaded or error state. The channel and connectivity callbacks do no
 * loading themselves: they check the current state and add an event, whose handler awaits load().
 * Overlapping loads share the counter m_latestLoad, and only the newest may still emit. Closing
 * drops both subscriptions, and a load that returns after that emits nothing.
 */
#include "bloc/tessar_info_qel/tessar_info_qel_bloc.h"

#include "bloc/tessar_info/same_caller.h"
#include "core/app_logs.h"
#include "repositories/connectivity_repository.h"
#include "repositories/notification_wss_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/tessar_info_repository.h"

namespace merrow {

TessarInfoQELBloc::TessarInfoQELBloc(Dependencies dependencies, QString number, TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("TessarInfoQELBloc"), TessarInfoQELEmptyState{}, time, parent), m_deps(dependencies),
      m_number(std::move(number))
{
    NotificationWSSListener listener;
    listener.onCall = [this](const QString &clientId, const QString &caller, const QString &) {
        onCall(clientId, caller);
    };
    listener.onLive = [this](const QString &clientId) { onLive(clientId); };
    m_notificationWSSListener = m_deps.notificationChannel.addListener(std::move(listener));
    m_connection = m_deps.connectivity.listen([this] { onConnected(); });

    connect(this, &BlocBase::closed, this, [this] { onClosed(); });
}

TessarInfoQELBloc::~TessarInfoQELBloc()
{
    close(); // while the hooks the close releases still exist
}

void TessarInfoQELBloc::onClosed()
{
    // Both callbacks capture this, so their subscriptions must not outlive the controller.
    m_notificationWSSListener.reset();
    m_connection.reset();
}

QCoro::Task<> TessarInfoQELBloc::handle(const TessarInfoQELRequestEvent &event)
{
    log().d(QStringLiteral("TessarInfoQELBloc:_requestTessarInfoQELEvent clientId: ") + event.clientId);
    if (event.clientId.isEmpty()) {
        ++m_latestLoad; // a load still under way must not replace the empty state
        emit(TessarInfoQELEmptyState{});
        co_return;
    }
    emit(TessarInfoQELLoadingState{});
    co_await load(event.clientId, false, QStringLiteral("TessarInfoQELBloc:_requestTessarInfoQELEvent"));
}

QCoro::Task<> TessarInfoQELBloc::handle(const TessarInfoQELAddClientLiveInSiteEvent &event)
{
    log().d(QStringLiteral("TessarInfoQELBloc:_addClientLiveInSiteEvent clientId: ") + event.clientId);
    // No loading state comes first, so data on screen stays there during the reload; if the reload
    // fails, the error state replaces it.
    co_await load(event.clientId, true, QStringLiteral("TessarInfoQELBloc:_addClientLiveInSiteEvent"));
}

void TessarInfoQELBloc::handle(const TessarInfoQELShowErrorMessageEvent &event)
{
    // The text is kept and only the flag is cleared, so the view can go on displaying the error
    // without announcing it again.
    emit(TessarInfoQELErrorState{event.message, false});
}

// The strings are taken by value because the coroutine still needs them after it resumes, when the
// caller's references may be gone.
QCoro::Task<> TessarInfoQELBloc::load(QString clientId, bool live, QString label)
{
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, load 1 finds
    // 1 != 2 on its return and drops its result or its failure.
    const std::uint64_t loadId = ++m_latestLoad;
    std::exception_ptr failure;
    try {
        TessarInfo info = co_await m_deps.tessarInfo.getQELTessarInfo(clientId);
        if (isClosed() || loadId != m_latestLoad)
            co_return;
        TessarInfoQELLoadedState loaded;
        loaded.clientId = clientId;
        loaded.info = std::move(info);
        loaded.settings = m_deps.settings.getSettings().tessarinSettings;
        loaded.isLive = live;
        // The time makes a repeated live reload a different state even when the analytics are the
        // same, because it takes part in the equality.
        loaded.liveAtMs = live ? time().clock->now().toMSecsSinceEpoch() : 0;
        emit(std::move(loaded));
        co_return;
    } catch (...) {
        // Kept for after the try block, where a failure passes the same closed and newest-load
        // test as a result does.
        failure = std::current_exception();
    }
    if (isClosed() || loadId != m_latestLoad)
        co_return;
    log().e(label, failure);
    emit(TessarInfoQELErrorState{exceptionText(failure), true});
}

void TessarInfoQELBloc::onCall(const QString &clientId, const QString &caller)
{
    if (isClosed())
        return;
    log().d(QStringLiteral("TessarInfoQELBloc:onCallEvent number: ") + caller + QStringLiteral(", clientId: ")
            + clientId);
    // Only the empty state reacts, so a second announcement cannot restart a load or replace
    // loaded data or an error.
    if (std::holds_alternative<TessarInfoQELEmptyState>(state()) && isSameCaller(m_number, caller))
        add(TessarInfoQELRequestEvent{clientId});
}

void TessarInfoQELBloc::onLive(const QString &clientId)
{
    if (isClosed())
        return;
    const auto *loaded = std::get_if<TessarInfoQELLoadedState>(&state());
    // Reports about other visitors, or ones arriving before any data is loaded, are ignored.
    if (loaded && loaded->clientId == clientId)
        add(TessarInfoQELAddClientLiveInSiteEvent{clientId});
}

void TessarInfoQELBloc::onConnected()
{
    if (isClosed())
        return;
    // The id comes from the loaded data, since a reconnect names no client; in the other states
    // there is nothing to refresh.
    if (const auto *loaded = std::get_if<TessarInfoQELLoadedState>(&state()))
        add(TessarInfoQELAddClientLiveInSiteEvent{loaded->clientId});
}

} // namespace merrow
