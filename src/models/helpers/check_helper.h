#pragma once

#include <QString>

namespace merrow {

// True when the text holds a Latin letter or a Cyrillic letter а-я / А-Я.
bool checkIsName(const QString &text);
// True when the text starts with a Latin letter (a SIP login rather than a number).
bool checkNumberIsSip(const QString &text);
// True when the whole text is "+", a digit 1-9 and 1 to 14 more digits.
bool checkNumberIsFull(const QString &text);

} // namespace merrow
