#pragma once

#include "bloc/voip/voip_state.h"

#include <QString>

#include <array>

namespace merrow {

// The number field's text with its cursor.
struct NumberInput {
    QString text;
    qsizetype cursor = 0;
    bool operator==(const NumberInput &) const = default;
};

// Typed or pasted input holds at most this many characters; the keypad may write more.
inline constexpr qsizetype kNumberInputLimit = 120;

// Cleans one typed or pasted change of the number field (`typed` is the field after the change,
// `old` before it). Brackets and white space go; a text starting with "+" keeps "+" and digits; a
// text with "*" keeps digits, "*" and "+"; anything else keeps Latin letters, digits and "_" (a
// SIP user name or a plain number). The cursor stays after the same kept characters.
NumberInput formatNumberInput(const NumberInput &old, const NumberInput &typed);

// Keeps typed or pasted input within `limit` characters: a change that would grow the text past it
// is cut to the limit, and one made while the text is already at or past it (the keypad wrote it)
// is refused. Changes that don't grow the text always pass.
NumberInput limitNumberInput(const NumberInput &old, const NumberInput &formatted, qsizetype limit = kNumberInputLimit);

// What pressing call (or Enter) does with the typed number. `canPlaceCalls`: the SIP transport is
// connected, so a call placed now really starts.
enum class DialerSubmit {
    fillNumber,   // nothing typed: say so
    maxCalls,     // as many calls as the program holds already
    noConnection, // the SIP server is out of reach: say so and keep the number
    call,         // place the call
};
DialerSubmit dialerSubmit(const QString &number, const VoIPState &state, bool canPlaceCalls);

// What "Send SMS" does with the typed number.
enum class DialerSms {
    enterNumber,     // nothing typed
    openChat,        // a full international number
    enterFullNumber, // anything else
};
DialerSms dialerSms(const QString &number);

// The control row under the keypad, by the active call.
enum class DialerControls {
    none,   // the active call rings in: it is answered elsewhere
    call,   // SMS, call, erase
    hangUp, // SMS, hang up the outgoing active call, erase
};
DialerControls dialerControls(const VoIPState &state);

// One key of the keypad: its character, the letters under it, and what a long press adds.
struct DialerKey {
    QString character;
    QString letters;
    bool longPressAddsLetters = false;
    QString longPressText() const { return longPressAddsLetters ? letters : character; }
};
// The twelve keys, row by row.
const std::array<DialerKey, 12> &dialerKeys();

} // namespace merrow
