#pragma once

#include "bloc/settings/settings_bloc.h"
#include "bloc/settings/voip_settings_event.h"
#include "bloc/settings/voip_settings_state.h"

namespace merrow {

// The VoIP settings page's controller: the decline setting, and the own STUN server, stored on
// every change that leaves a valid text (the empty one included) and never otherwise.
class VoIPSettingsBloc final : public SettingsBloc<VoIPSettingsBloc, VoIPSettingsState, VoIPSettingsEvent> {
    Q_OBJECT
public:
    VoIPSettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent = nullptr);

private:
    friend Bloc;
    void handle(const VoIPSettingsUpdateDeclineInboundEvent &event);
    void handle(const VoIPSettingsUpdateUserSTUNServerEvent &event);
    void handle(const ResetUserSTUNServerFormEvent &event);
};

} // namespace merrow
