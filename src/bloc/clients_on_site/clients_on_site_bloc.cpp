/*
 * Loads the site visitors for a page and publishes each step as a state. A load event emits
 * loading, waits for the repository and ends in loaded or error, while a refresh reported later by
 * the repository comes back as an event of its own. Closing releases the connectivity hook, and
 * both the hook and the load check for a closed controller before they go on.
 */
#include "bloc/clients_on_site/clients_on_site_bloc.h"

#include "core/app_logs.h"
#include "repositories/clients_on_site_repository.h"
#include "repositories/connectivity_repository.h"

namespace merrow {

ClientsOnSiteBloc::ClientsOnSiteBloc(ClientsOnSiteRepository &repository, ConnectivityRepository &connectivity,
                                     TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("ClientsOnSiteBloc"), ClientsOnSiteLoadingState{}, time, parent), m_repository(repository)
{
    log().d(QStringLiteral("ClientsOnSiteBloc:constructor"));
    m_connection = connectivity.listen([this] {
        if (!isClosed())
            add(ClientsOnSiteLoadEvent{});
    });
    connect(this, &BlocBase::closed, this, [this] { m_connection.reset(); });
}

ClientsOnSiteBloc::~ClientsOnSiteBloc()
{
    close(); // while the hooks the close releases still exist
}

QCoro::Task<> ClientsOnSiteBloc::handle(const ClientsOnSiteLoadEvent &)
{
    log().d(QStringLiteral("ClientsOnSiteBloc:_onClientsOnSiteLoadEvent"));
    emit(ClientsOnSiteLoadingState{});
    std::exception_ptr failure;
    try {
        // Named, not temporaries of the co_await expression: g++ 12 may destroy those twice.
        std::function<void(const std::vector<ClientOnSite> &)> onDeferredDone =
            addingEvent<ClientsOnSiteDeferredUpdateEvent>(this);
        QCoro::Task<std::vector<ClientOnSite>> read = m_repository.getCachedClientsOnSite(onDeferredDone);
        std::vector<ClientOnSite> list = co_await std::move(read);
        // The controller may have been closed while the read was suspended, and nothing is emitted
        // after that.
        if (isClosed())
            co_return;
        emit(ClientsOnSiteLoadedState{std::move(list)});
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isClosed())
        co_return;
    log().e(QStringLiteral("ClientsOnSiteBloc:_onClientsOnSiteLoadEvent"), failure);
    emit(ClientsOnSiteErrorState{exceptionText(failure)});
}

void ClientsOnSiteBloc::handle(const ClientsOnSiteDeferredUpdateEvent &event)
{
    log().d(QStringLiteral("ClientsOnSiteBloc:_onClientsOnSiteDeferredUpdateEvent"));
    // A refresh that comes during a load or after an error is dropped, so it cannot cut short the
    // loading state or hide the error.
    if (std::holds_alternative<ClientsOnSiteLoadedState>(state()))
        emit(ClientsOnSiteLoadedState{event.list});
}

} // namespace merrow
