#pragma once

#include "bloc/settings/call_history_settings_event.h"
#include "bloc/settings/call_history_settings_state.h"
#include "bloc/settings/settings_bloc.h"

namespace merrow {

// The call history settings page's controller: the period and the number of calls the call
// history asks for on its next load.
class CallHistorySettingsBloc final
    : public SettingsBloc<CallHistorySettingsBloc, CallHistorySettingsState, CallHistorySettingsEvent> {
    Q_OBJECT
public:
    CallHistorySettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent = nullptr);

private:
    friend Bloc;
    void handle(const CallHistorySettingsUpdatePeriodInDaysEvent &event);
    void handle(const CallHistorySettingsUpdateCallsLimitEvent &event);
};

} // namespace merrow
