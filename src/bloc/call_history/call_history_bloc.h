#pragma once

#include "bloc/bloc.h"
#include "bloc/call_history/call_history_event.h"
#include "bloc/call_history/call_history_state.h"
#include "core/subscription.h"

namespace merrow {

class CallHistoryRepository;
class ConnectivityRepository;

// The call history page's controller: every load shows the loading state, then the history through
// the repository's cache; a background refresh replaces a shown history; the internet coming back
// reloads. It lives while the page is shown.
class CallHistoryBloc final : public Bloc<CallHistoryBloc, CallHistoryState, CallHistoryEvent> {
    Q_OBJECT
public:
    CallHistoryBloc(CallHistoryRepository &repository, ConnectivityRepository &connectivity, TimeSource time,
                    QObject *parent = nullptr);
    ~CallHistoryBloc() override;

private:
    friend Bloc;
    QCoro::Task<> handle(const CallHistoryLoadEvent &event);
    void handle(const CallHistoryDeferredUpdateEvent &event);

    CallHistoryRepository &m_repository;
    Subscription m_connection;
};

} // namespace merrow
