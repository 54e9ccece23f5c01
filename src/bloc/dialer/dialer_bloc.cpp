#include "bloc/dialer/dialer_bloc.h"

namespace merrow {

DialerBloc::DialerBloc(TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("DialerBloc"), DialerState{}, time, parent)
{
    log().d(QStringLiteral("DialerBloc:constructor"));
    on<PhoneNumberChangedDialerEvent>(QStringLiteral("DialerBloc:_phoneNumberChangedDialerEvent"),
                                      [this](const PhoneNumberChangedDialerEvent &e) {
                                          log().d(QStringLiteral("DialerBloc:_phoneNumberChangedDialerEvent"));
                                          emit(DialerState{e.number});
                                      });
}

} // namespace merrow
