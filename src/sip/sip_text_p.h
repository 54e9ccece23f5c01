#pragma once

// Character classes and number reading shared by the SIP message model and its parser.
// Private to the SIP library.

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
