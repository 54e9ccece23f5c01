#pragma once

#include "bloc/call/call_screen_rules.h"

#include <vector>

namespace merrow {

class VoIPBloc;

// Sends the controls to the call controller, in order.
void sendCallControls(VoIPBloc &voip, const std::vector<CallControl> &controls);

} // namespace merrow
