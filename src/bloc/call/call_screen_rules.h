#pragma once

#include "bloc/voip/voip_state.h"
#include "models/telephony_data.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace merrow {

class Clock;

// The controls of the call screen's action bar.
enum class CallScreenAction { sendSms, transferCall, hangupCall, pickUpCall, mute, unmute, pause, play };

// One call-control event the call screen sends to the call controller.
struct CallControl {
    enum class Kind { accept, decline, end, hold, unhold, mute, unmute };
    Kind kind;
    QString id;
    bool operator==(const CallControl &) const = default;
};

// The icon at the right of the caller box.
enum class CallerBoxIcon { none, outgoingCall, hangUp };

// The SMS chat the "Send SMS" control opens.
struct CallScreenSms {
    QString number;
    QString clientId;
    bool operator==(const CallScreenSms &) const = default;
};

// What the call screen shows for one state of the calls, worked out from the active call, its
// caller entry, the host of the signed-in account and the number the screen was opened with.
struct CallScreenModel {
    QColor background;
    QColor callerBox;
    QString name;                         // the caller's name in its display form
    std::optional<QString> organizations; // cut for the screen; the whole text is the tooltip
    QString organizationsTooltip;
    QString status; // "Incoming", "Progress" ... ("" without an active call)
    QString duration;
    QString line;     // "To: host" / "From: host"
    QString fromLine; // empty when the entry's line is too short to show
    QString toLine;
    CallerBoxIcon icon = CallerBoxIcon::none;
    std::vector<CallScreenAction> actions; // empty: no action bar
    QString clearedNumber;                 // the active call's digits ("" without an active call)
    bool showsCrm = false;
    QString infoNumber;   // the number the caller-information parts get
    QString infoClientId; // the client id the visitor analytics gets

    static CallScreenModel of(const ExtendedCall *active, const TelephonyData &entry,
                              const std::optional<QString> &host, const std::optional<QString> &routeNumber,
                              const Clock &clock);
};

namespace call_screen {

// Numbers shorter than this after cleaning are internal lines: no CRM data, no analytics client.
inline constexpr int kMinExternalNumberLength = 6;
// Past this scroll offset the waiting-calls bar also shows the active call; below the lower one
// it hides it again.
inline constexpr int kScrollShowActiveAbove = 50;
inline constexpr int kScrollHideActiveBelow = 30;
// The CRM organisations are cut to this many characters.
inline constexpr int kOrganizationsLength = 30;

// Screen and caller-box colours by the active call's status (none: no active call).
struct Colors {
    QColor background;
    QColor callerBox;
};
Colors colors(std::optional<ExtendedCallStatuses> status);

// The action bar's controls; "muted" and "on hold" are the stack's last report of the call.
std::vector<CallScreenAction> actions(const ExtendedCall *active);
// What a press sends for `call`, judged by its status at the moment of the press.
std::vector<CallControl> controlsFor(CallScreenAction action, const ExtendedCall &call);

// The status name with its first letter in upper case.
QString statusTitle(const ExtendedCall *active);
QString durationLine(const ExtendedCall *active, const Clock &clock);
// "To" when the entry has a called line, else "From" (translated).
QString lineLabel(const TelephonyData &entry);

// Whether the screen should close itself a while from now: the last call has ended and the
// window's close flow is not running.
bool startsCloseTimer(const VoIPState &state, bool closeWindows);
// The scroll flag after the body scrolled to `offset`.
bool nextScrollFlag(bool flag, int offset, const ExtendedCall *active);

CallScreenSms smsTarget(const ExtendedCall &active, const TelephonyData &entry);

// A blind transfer hands over the active call while it is in conversation.
bool canBlindTransfer(const VoIPState &state);

} // namespace call_screen

} // namespace merrow
