#pragma once

#include <QString>

#include <variant>

namespace merrow {

struct VoIPSettingsUpdateDeclineInboundEvent {
    bool declineInbound = false;
    bool operator==(const VoIPSettingsUpdateDeclineInboundEvent &) const = default;
};
// The STUN server field's whole text after a change.
struct VoIPSettingsUpdateUserSTUNServerEvent {
    QString text;
    bool operator==(const VoIPSettingsUpdateUserSTUNServerEvent &) const = default;
};
// Back to the stored values, status initial (after "Apply changes now").
struct ResetUserSTUNServerFormEvent {
    bool operator==(const ResetUserSTUNServerFormEvent &) const = default;
};

using VoIPSettingsEvent = std::variant<VoIPSettingsUpdateDeclineInboundEvent, VoIPSettingsUpdateUserSTUNServerEvent,
                                       ResetUserSTUNServerFormEvent>;

} // namespace merrow
