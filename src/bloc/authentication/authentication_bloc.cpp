#include "bloc/authentication/authentication_bloc.h"

namespace merrow {

AuthenticationBloc::AuthenticationBloc(TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("AuthenticationBloc"), AuthenticationState{}, time, parent)
{
    on<AuthenticationStatusChangedEvent>(QStringLiteral("AuthenticationBloc:_onAuthenticationStatusChanged"),
                                         [this](const AuthenticationStatusChangedEvent &event) {
                                             emit(AuthenticationState{event.status});
                                         });
}

} // namespace merrow
