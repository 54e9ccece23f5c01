#pragma once

// Character classes and number reading shared by the SIP message model, its parser, and the URI
// parser and printer (RFC 3261 section 25.1). Private to the SIP library.

#include "sip/sip_uri.h"

#include <cstdint>
#include <string_view>

namespace merrow::sip {

inline bool isSipDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isSipWs(char c)
{
    return c == ' ' || c == '\t';
}
// Linear white space as the header values and URIs are trimmed of it.
inline bool isLws(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isAlnum(char c)
{
    return isAlpha(c) || isSipDigit(c);
}
inline bool isHex(char c)
{
    return isSipDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hexValue(char c)
{
    return isSipDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
}
// Whether `c` is one of `set` (never the NUL character).
inline bool isOneOf(char c, std::string_view set)
{
    return c != '\0' && set.find(c) != std::string_view::npos;
}
inline bool isMark(char c)
{
    return isOneOf(c, "-_.!~*'()");
}
inline bool isUnreserved(char c)
{
    return isAlnum(c) || isMark(c);
}

// Characters allowed unescaped in the user part, the password, parameters and headers of a SIP URI.
inline bool isUserChar(char c)
{
    return isUnreserved(c) || isOneOf(c, "&=+$,;?/");
}
inline bool isPasswordChar(char c)
{
    return isUnreserved(c) || isOneOf(c, "&=+$,");
}
inline bool isParamChar(char c)
{
    return isUnreserved(c) || isOneOf(c, "[]/:&+$");
}
inline bool isHeaderChar(char c)
{
    return isUnreserved(c) || isOneOf(c, "[]/?:+$");
}

inline bool isSipToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isSipTokenChar(c))
            return false;
    return true;
}

// Unsigned decimal without sign or blanks; false on overflow of `max`.
inline bool parseSipDecimal(std::string_view text, std::uint64_t max, std::uint64_t &out)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!isSipDigit(c))
            return false;
        const auto digit = std::uint64_t(c - '0');
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

} // namespace merrow::sip
