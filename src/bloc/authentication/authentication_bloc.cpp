#include "bloc/authentication/authentication_bloc.h"

#include "repositories/authentication_repository.h"
#include "repositories/connectivity_repository.h"

namespace merrow {

AuthenticationBloc::AuthenticationBloc(AuthenticationRepository &repository, ConnectivityRepository &connectivity,
                                       TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("AuthenticationBloc"), AuthenticationState{}, time, parent), m_repository(repository)
{
    log().d(QStringLiteral("AuthenticationBloc:constructor"));

    // Statuses are queued as events, so a status published while the repository works is handled
    // after it, in order.
    m_authenticationCheckUserSubscription =
        m_repository.checkUser([this](AuthenticationStatus status) { add(AuthenticationStatusChanged{status}); });

    // The monitor's first finding comes when it is first listened to: a stored login is
    // re-validated once at every start, as soon as the internet is found.
    m_connection = connectivity.listen([this] {
        if (!isClosed())
            add(AuthenticationRefreshUser{});
    });
    connect(this, &BlocBase::closed, this, [this] {
        log().d(QStringLiteral("AuthenticationBloc:close"));
        m_authenticationCheckUserSubscription.reset();
        m_connection.reset();
        m_repository.dispose();
    });
}

AuthenticationBloc::~AuthenticationBloc()
{
    close(); // while the hooks the close releases still exist
}

void AuthenticationBloc::handle(const AuthenticationStatusChanged &event)
{
    log().d(QStringLiteral("AuthenticationBloc:_authenticationStatusChanged"));
    emit(AuthenticationState{event.status});
}

void AuthenticationBloc::handle(const AuthenticationLogoutRequested &)
{
    log().d(QStringLiteral("AuthenticationBloc:_authenticationLogoutRequested"));
    m_repository.logout();
}

QCoro::Task<> AuthenticationBloc::handle(const AuthenticationRefreshUser &)
{
    log().d(QStringLiteral("AuthenticationBloc:_authenticationRefreshUser"));
    co_await m_repository.refreshUser();
}

} // namespace merrow
