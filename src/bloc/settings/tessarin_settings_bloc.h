#pragma once

#include "bloc/settings/settings_bloc.h"
#include "bloc/settings/tessarin_settings_event.h"
#include "bloc/settings/tessarin_settings_state.h"

namespace merrow {

// The caller-information settings page's controller: the period, the sessions per period and the
// three blocks the visitor information shows.
class TessarinSettingsBloc final
    : public SettingsBloc<TessarinSettingsBloc, TessarinSettingsState, TessarinSettingsEvent> {
    Q_OBJECT
public:
    TessarinSettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent = nullptr);

private:
    friend Bloc;
    void handle(const TessarinSettingsUpdatePeriodInDaysEvent &event);
    void handle(const TessarinSettingsUpdateSessionsLimitEvent &event);
    void handle(const TessarinSettingsUpdateGeneralInfoLimitEvent &event);
    void handle(const TessarinSettingsUpdateAllSessionsForPeriodEvent &event);
    void handle(const TessarinSettingsUpdateTopPagesForPeriodEvent &event);

    // Stores `value` as the stored field and shows it as the state's field of the same name.
    template <class T>
    void update(const char *handler, T TessarinSettings::*stored, T TessarinSettingsState::*shown, const T &value);
};

} // namespace merrow
