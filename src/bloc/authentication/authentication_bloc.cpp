#include "bloc/authentication/authentication_bloc.h"

namespace merrow {

AuthenticationBloc::AuthenticationBloc(AuthenticationRepository &repository, ConnectivityMonitor &connectivity,
                                       TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("AuthenticationBloc"), AuthenticationState{}, time, parent), m_repository(repository)
{
    log().d(QStringLiteral("AuthenticationBloc:constructor"));
    on<AuthenticationStatusChanged>(QStringLiteral("AuthenticationBloc:_authenticationStatusChanged"),
                                    [this](const AuthenticationStatusChanged &event) {
                                        log().d(QStringLiteral("AuthenticationBloc:_authenticationStatusChanged"));
                                        emit(AuthenticationState{event.status});
                                    });
    on<AuthenticationLogoutRequested>(QStringLiteral("AuthenticationBloc:_authenticationLogoutRequested"),
                                      [this](const AuthenticationLogoutRequested &) {
                                          log().d(QStringLiteral("AuthenticationBloc:_authenticationLogoutRequested"));
                                          m_repository.logout();
                                      });
    on<AuthenticationRefreshUser>(QStringLiteral("AuthenticationBloc:_authenticationRefreshUser"),
                                  [this](const AuthenticationRefreshUser &) -> QCoro::Task<> {
                                      log().d(QStringLiteral("AuthenticationBloc:_authenticationRefreshUser"));
                                      co_await m_repository.refreshUser();
                                  });

    // Statuses are queued as events, so a status published while the repository works is handled
    // after it, in order.
    m_authenticationCheckUserSubscription =
        m_repository.checkUser([this](AuthenticationStatus status) { add(AuthenticationStatusChanged{status}); });

    // The monitor's first finding comes when it is first listened to: a stored login is
    // re-validated once at every start, as soon as the internet is found.
    QPointer<AuthenticationBloc> self(this);
    m_connection.emplace(connectivity, [self] {
        if (self && !self->isClosed())
            self->add(AuthenticationRefreshUser{});
    });
    connect(this, &BlocBase::closed, this, [this] {
        log().d(QStringLiteral("AuthenticationBloc:close"));
        m_authenticationCheckUserSubscription.reset();
        m_connection.reset();
        m_repository.dispose();
    });
}

AuthenticationBloc::~AuthenticationBloc() = default;

} // namespace merrow
