#pragma once

#include "bloc/bloc.h"
#include "bloc/clients_on_site/clients_on_site_event.h"
#include "bloc/clients_on_site/clients_on_site_state.h"
#include "core/subscription.h"

namespace merrow {

class ClientsOnSiteRepository;
class ConnectivityRepository;

// The site visitors page's controller: every load shows the loading state, then the visitors
// through the repository's cache; a background refresh replaces a shown list; the internet coming
// back reloads. It lives while the page is shown.
class ClientsOnSiteBloc final : public Bloc<ClientsOnSiteBloc, ClientsOnSiteState, ClientsOnSiteEvent> {
    Q_OBJECT
public:
    ClientsOnSiteBloc(ClientsOnSiteRepository &repository, ConnectivityRepository &connectivity, TimeSource time,
                      QObject *parent = nullptr);
    ~ClientsOnSiteBloc() override;

private:
    friend Bloc;
    QCoro::Task<> handle(const ClientsOnSiteLoadEvent &event);
    void handle(const ClientsOnSiteDeferredUpdateEvent &event);

    ClientsOnSiteRepository &m_repository;
    Subscription m_connection;
};

} // namespace merrow
