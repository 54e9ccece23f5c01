/*
 * Holds the dialer's decisions as functions without side effects, apart from its widgets. An edit
 * passes through formatNumberInput and then limitNumberInput, each needing the field as it was
 * before the edit. The other functions choose what a button does or shows from the number and the
 * call state.
 */
#include "bloc/dialer/dialer_rules.h"

#include "bloc/voip/outgoing_call_rules.h"
#include "models/helpers/check_helper.h"

#include <algorithm>
#include <functional>

namespace merrow {

namespace {

bool isAsciiDigit(QChar c)
{
    // Compared by range because QChar::isDigit also accepts digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSipNameChar(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

} // namespace

NumberInput formatNumberInput(const NumberInput &old, const NumberInput &typed)
{
    if (typed.text.isEmpty())
        return NumberInput{};
    // Only the cursor moved, so the text is returned unfiltered, even with characters such as "#"
    // that the filter below would drop.
    if (typed.text == old.text)
        return typed;

    const auto dropped = [](QChar c) { return c == QLatin1Char('(') || c == QLatin1Char(')') || c.isSpace(); };
    QString cleaned;
    for (QChar c : typed.text)
        if (!dropped(c))
            cleaned += c;

    // Which characters stay, by the kind of text the cleaned input is.
    std::function<bool(QChar)> keep;
    // The "+" test goes first: "+12*3" becomes "+123", while "12*3" reaches the next branch and
    // keeps its "*". It looks at the cleaned text, so a leading space or bracket doesn't hide the
    // "+".
    if (cleaned.startsWith(QLatin1Char('+'))) {
        keep = [](QChar c) { return isAsciiDigit(c) || c == QLatin1Char('+'); };
    } else if (cleaned.contains(QLatin1Char('*'))) {
        keep = [](QChar c) { return isAsciiDigit(c) || c == QLatin1Char('*') || c == QLatin1Char('+'); };
    } else {
        keep = isSipNameChar;
    }

    NumberInput out;
    // Clamped so that a cursor outside the text can't put the new one out of range.
    const qsizetype cursor = std::clamp<qsizetype>(typed.cursor, 0, typed.text.size());
    for (qsizetype i = 0; i < typed.text.size(); ++i) {
        const QChar c = typed.text.at(i);
        if (dropped(c) || !keep(c))
            continue;
        out.text += c;
        // Counts the kept characters left of the old cursor. "+1 (23)" with the cursor at 5, after
        // the 2, becomes "+123" with the cursor at 3.
        if (i < cursor)
            ++out.cursor;
    }
    return out;
}

NumberInput limitNumberInput(const NumberInput &old, const NumberInput &formatted, qsizetype limit)
{
    // Comparing with the old length lets an overlong text be shortened step by step: from 130 to
    // 129 passes under a limit of 120.
    if (formatted.text.size() <= limit || formatted.text.size() <= old.text.size())
        return formatted;
    if (old.text.size() >= limit)
        return old;
    // Growing from 118 to 125 characters under a limit of 120 drops the last five, even if the
    // paste was in the middle.
    return NumberInput{formatted.text.left(limit), std::min(formatted.cursor, limit)};
}

DialerSubmit dialerSubmit(const QString &number, const VoIPState &state, bool canPlaceCalls)
{
    // Tested before the call state, so an empty field asks for a number even when no call could be
    // placed.
    if (number.isEmpty())
        return DialerSubmit::fillNumber;
    switch (callRefusal(state, canPlaceCalls)) {
    case CallRefusal::maxCalls:
        return DialerSubmit::maxCalls;
    case CallRefusal::noConnection:
        return DialerSubmit::noConnection;
    case CallRefusal::none:
        break;
    }
    return DialerSubmit::call;
}

DialerSms dialerSms(const QString &number)
{
    if (number.isEmpty())
        return DialerSms::enterNumber;
    return checkNumberIsFull(number) ? DialerSms::openChat : DialerSms::enterFullNumber;
}

DialerControls dialerControls(const VoIPState &state)
{
    // May be null when there is no active call; that case and all other statuses end at the
    // ordinary call row.
    const ExtendedCall *active = state.activeCall.get();
    if (active && active->extendedStatus == ExtendedCallStatuses::incoming)
        return DialerControls::none;
    if (active && active->extendedStatus == ExtendedCallStatuses::outgoing)
        return DialerControls::hangUp;
    return DialerControls::call;
}

const std::array<DialerKey, 12> &dialerKeys()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Only "0" sets the flag, so holding it gives "+", while holding "2" gives "2" and not
    // "ABC".
    static const std::array<DialerKey, 12> keys{{
        {QStringLiteral("1"), QString()},
        {QStringLiteral("2"), QStringLiteral("ABC")},
        {QStringLiteral("3"), QStringLiteral("DEF")},
        {QStringLiteral("4"), QStringLiteral("GHI")},
        {QStringLiteral("5"), QStringLiteral("JKL")},
        {QStringLiteral("6"), QStringLiteral("MNO")},
        {QStringLiteral("7"), QStringLiteral("PQRS")},
        {QStringLiteral("8"), QStringLiteral("TUV")},
        {QStringLiteral("9"), QStringLiteral("WXYZ")},
        {QStringLiteral("*"), QString()},
        {QStringLiteral("0"), QStringLiteral("+"), true},
        {QStringLiteral("#"), QString()},
    }};
    return keys;
}

} // namespace merrow
