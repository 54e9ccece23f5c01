#pragma once

#include "bloc/voip/voip_state.h"

#include <QString>

namespace merrow {

// Why a call placed now would not start; every page that places calls asks before it does.
enum class CallRefusal {
    none,         // the call may be placed
    maxCalls,     // as many calls as the program holds already
    noConnection, // the SIP server is out of reach: nothing would be sent
};

// `canPlaceCalls`: the SIP transport is connected (VoIPBloc::canPlaceCalls).
CallRefusal callRefusal(const VoIPState &state, bool canPlaceCalls);

// The alert that tells the manager about a refusal, translated (empty for none).
QString callRefusalText(CallRefusal refusal);

} // namespace merrow
