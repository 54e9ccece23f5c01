#pragma once

#include "bloc/bloc.h"
#include "bloc/dialer/dialer_event.h"
#include "bloc/dialer/dialer_state.h"

namespace merrow {

// Keeps the dialer's typed number for as long as the main page lives, so that leaving the dialer
// page and coming back (or typing on the call screen's keypad) shows the same number.
class DialerBloc : public Bloc<DialerBloc, DialerState, DialerEvent> {
    Q_OBJECT
public:
    explicit DialerBloc(TimeSource time, QObject *parent = nullptr);

private:
    friend Bloc;
    void handle(const PhoneNumberChangedDialerEvent &event);
};

} // namespace merrow
