/*
 * Keeps the VoIP page's state in step with the stored VoIP settings. The decline switch takes the
 * common storeAndShow path, while the STUN text has its own, because refused text must still be
 * shown though it is not stored. A reset returns to the stored values.
 */
#include "bloc/settings/voip_settings_bloc.h"

#include "bloc/settings/settings_rules.h"
#include "repositories/settings_repository.h"

namespace merrow {

VoIPSettingsBloc::VoIPSettingsBloc(SettingsRepository &settings, TimeSource time, QObject *parent)
    : SettingsBloc(QStringLiteral("VoIPSettingsBloc"),
                   VoIPSettingsState::fromSettings(settings.getSettings().voIPSettings), settings, time, parent)
{}

void VoIPSettingsBloc::handle(const VoIPSettingsUpdateDeclineInboundEvent &event)
{
    const bool decline = event.declineInbound;
    storeAndShow(
        "_voIPSettingsUpdateDeclineInboundEvent", [decline](Settings &s) { s.voIPSettings.declineInbound = decline; },
        &VoIPSettingsState::declineInbound, decline);
}

void VoIPSettingsBloc::handle(const VoIPSettingsUpdateUserSTUNServerEvent &event)
{
    const QString label = QStringLiteral("VoIPSettingsBloc:_VoIPSettingsUpdateUserSTUNServerEvent");
    log().d(label);
    VoIPSettingsState next = state();
    // Blanks around the text are not part of the server; the rest must be a server as a whole.
    const std::optional<QString> server = settings_rules::usableStunServer(event.text);
    // Set for valid and refused text alike, so the page shows what was typed, trimmed, with its
    // validation result.
    next.stunServer = STUNServer::dirty(event.text.trimmed());
    if (server) {
        // When storing fails, returning before the emit leaves the previous text and status in
        // place.
        if (!changeStoredSettings(m_settings, label,
                                  [&server](Settings &s) { s.voIPSettings.userSTUNServer = *server; }))
            return;
        next.formStatus = FormSubmissionStatus::success;
    } else {
        next.formStatus = FormSubmissionStatus::canceled;
    }
    emit(next);
}

// Rebuilds the whole state from the store: refused text is dropped, the status returns to initial
// and the decline switch is read again too.
void VoIPSettingsBloc::handle(const ResetUserSTUNServerFormEvent &)
{
    log().d(QStringLiteral("VoIPSettingsBloc:_resetUserSTUNServerFormEvent"));
    emit(VoIPSettingsState::fromSettings(m_settings.getSettings().voIPSettings));
}

} // namespace merrow
