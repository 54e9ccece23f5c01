#include "bloc/call/call_controls.h"

#include "bloc/voip/voip_bloc.h"

namespace merrow {

void sendCallControls(VoIPBloc &voip, const std::vector<CallControl> &controls)
{
    using Kind = CallControl::Kind;
    for (const CallControl &control : controls) {
        switch (control.kind) {
        case Kind::accept:
            voip.add(AcceptCallControlVoIPEvent(control.id));
            break;
        case Kind::decline:
            voip.add(DeclineCallControlVoIPEvent(control.id));
            break;
        case Kind::end:
            voip.add(EndCallControlVoIPEvent(control.id));
            break;
        case Kind::hold:
            voip.add(HoldCallControlVoipEvent(control.id));
            break;
        case Kind::unhold:
            voip.add(UnholdCallControlVoipEvent(control.id));
            break;
        case Kind::mute:
            voip.add(MuteCallControlVoipEvent(control.id));
            break;
        case Kind::unmute:
            voip.add(UnmuteCallControlVoipEvent(control.id));
            break;
        }
    }
}

} // namespace merrow
