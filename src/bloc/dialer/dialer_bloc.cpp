/*
 * Holds the dialer's number by replacing the whole state on each change, taking the event's text
 * as it comes, without cleaning.
 */
#include "bloc/dialer/dialer_bloc.h"

namespace merrow {

DialerBloc::DialerBloc(TimeSource time, QObject *parent)
    : Bloc(QStringLiteral("DialerBloc"), DialerState{}, time, parent)
{
    log().d(QStringLiteral("DialerBloc:constructor"));
}

void DialerBloc::handle(const PhoneNumberChangedDialerEvent &event)
{
    log().d(QStringLiteral("DialerBloc:_phoneNumberChangedDialerEvent"));
    emit(DialerState{event.number});
}

} // namespace merrow
