#pragma once

#include "bloc/voip/voip_state.h"
#include "models/telephony_data.h"

#include <QColor>
#include <QString>

#include <memory>

namespace merrow {

// The stack of call bars shown for the calls that are not on screen, top to bottom. A slot with no
// call is hidden.
struct CallBarLayout {
    // Every bar of the stack is this high.
    static constexpr int kBarHeight = 60;

    std::shared_ptr<ExtendedCall> activeBar;  // the call in conversation
    std::shared_ptr<ExtendedCall> ringingBar; // the one call ringing
    bool waitingBar = false;                  // "N calls waiting", opening the list of every call
    int waitingCount = 0;                     // N: the ringing and the held calls
    std::shared_ptr<ExtendedCall> heldRow;    // the one call on hold besides the active one
    int height = 0;                           // of the bars shown

    int barCount() const
    {
        return (activeBar ? 1 : 0) + (ringingBar ? 1 : 0) + (waitingBar ? 1 : 0) + (heldRow ? 1 : 0);
    }
};

// Which bars show for `state`. `showActive`: the active call's own bar is wanted too (the main page
// always; the call screen once its content has scrolled away from the call).
CallBarLayout computeBarLayout(const VoIPState &state, bool showActive);

// The height the bars take for `state`, worked out afresh on every call: exactly the bars
// computeBarLayout shows, so a page that reserves it neither cuts a bar off nor leaves a gap.
int getCallWaitingCallListCallBarViewHeight(const VoIPState &state, bool showActive);

// Whether the ringing bar has something to show for `call`: a call that has already ended, been
// refused or been answered leaves it empty.
bool isRingingBarShown(const ExtendedCall &call);

// Whether the held call's "Transfer" joins it with the active call now: only while the active call
// is in conversation and no call is ringing.
bool canTransferToHeld(const VoIPState &state);

namespace call_bars {

// A bar's colour tells the call's kind.
inline const QColor kIncomingColor = QColor::fromRgba(0xFF2F80ED); // ringing in
inline const QColor kCallColor = QColor::fromRgba(0xFF59B75C);     // outgoing or answered
inline const QColor kWaitingColor = QColor::fromRgba(0xFFF7DC88);  // held, and "calls waiting"
inline const QColor kTransferColor = QColor::fromRgba(0xFF1D221D);
inline const QColor kTransferDisabledColor = QColor::fromRgba(0xFF979797);

// The caller's name as the bars show it: the cached name in its display form.
QString displayName(const TelephonyData &entry);
// The duration of the call as minutes and seconds.
QString duration(const ExtendedCall &call, const Clock &clock);

// The active call's bar: the duration in conversation, "Calling..." before.
QString activeBarSubtitle(const ExtendedCall &call, const Clock &clock);
// The ringing bar's line under the name: "Incoming call" (cut to `statusLength`) or "Calling",
// then the time it has rung.
QString ringingBarSubtitle(const ExtendedCall &call, const Clock &clock, int statusLength);
QColor ringingBarColor(const ExtendedCall &call);

// A row of one call (the held call's slot, every row of the list of calls).
QColor rowColor(const ExtendedCall &call);
// The line under a held call's name: what it is waiting for, else its duration.
QString rowSecondLine(const ExtendedCall &call, const Clock &clock, int statusLength);
// The row's status: ringing in, calling, on hold; a call in conversation shows its duration.
QString rowStatus(const ExtendedCall &call, const Clock &clock, int statusLength);
// The notice shown when the held call is handed to the active call's party (not translated).
QString transferNotice(const VoIPState &state);

} // namespace call_bars

} // namespace merrow
