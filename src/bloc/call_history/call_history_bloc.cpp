#include "bloc/call_history/call_history_bloc.h"

#include "core/app_logs.h"
#include "repositories/call_history_repository.h"
#include "repositories/connectivity_repository.h"

namespace merrow {

CallHistoryBloc::CallHistoryBloc(CallHistoryRepository &repository, ConnectivityRepository &connectivity,
                                 TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("CallHistoryBloc"), CallHistoryLoadingState{}, time, parent), m_repository(repository)
{
    log().d(QStringLiteral("CallHistoryBloc:constructor"));
    m_connection = connectivity.listen([this] {
        if (!isClosed())
            add(CallHistoryLoadEvent{});
    });
    connect(this, &BlocBase::closed, this, [this] { m_connection.reset(); });
}

CallHistoryBloc::~CallHistoryBloc()
{
    close(); // while the hooks the close releases still exist
}

QCoro::Task<> CallHistoryBloc::handle(const CallHistoryLoadEvent &)
{
    log().d(QStringLiteral("CallHistoryBloc:_onCallHistoryLoadEvent"));
    emit(CallHistoryLoadingState{});
    std::exception_ptr failure;
    try {
        // Named, not temporaries of the co_await expression: g++ 12 may destroy those twice.
        std::function<void(const CallHistory &)> onDeferredDone = addingEvent<CallHistoryDeferredUpdateEvent>(this);
        QCoro::Task<CallHistory> read = m_repository.getCachedCallHistoryList(onDeferredDone);
        CallHistory history = co_await std::move(read);
        if (isClosed())
            co_return;
        emit(CallHistoryLoadedState{std::move(history)});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure, a missing user or settings and a disposed cache included, ends in the error
    // state: never loading for ever.
    if (isClosed())
        co_return;
    log().e(QStringLiteral("CallHistoryBloc:_onCallHistoryLoadEvent"), failure);
    emit(CallHistoryErrorState{exceptionText(failure)});
}

void CallHistoryBloc::handle(const CallHistoryDeferredUpdateEvent &event)
{
    log().d(QStringLiteral("CallHistoryBloc:_onCallHistoryDeferredUpdateEvent"));
    if (std::holds_alternative<CallHistoryLoadedState>(state()))
        emit(CallHistoryLoadedState{event.callHistory});
}

} // namespace merrow
