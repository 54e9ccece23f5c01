#pragma once

#include "models/form_inputs.h"
#include "models/form_submission_status.h"
#include "models/settings/settings.h"

namespace merrow {

// The telephony settings page: the own STUN server as typed (validated), whether the last change
// of it was stored (success) or refused (canceled), and the decline setting.
struct VoIPSettingsState {
    STUNServer stunServer;
    FormSubmissionStatus formStatus = FormSubmissionStatus::initial;
    bool declineInbound = true;

    // The stored server shows as an edited input, so a stored value that is not valid shows its
    // error at once.
    static VoIPSettingsState fromSettings(const VoIPSettings &settings)
    {
        return {STUNServer::dirty(settings.userSTUNServer), FormSubmissionStatus::initial, settings.declineInbound};
    }
    bool operator==(const VoIPSettingsState &) const = default;
};

} // namespace merrow
