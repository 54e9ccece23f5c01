// Writing URIs and name-addr values, escaping, and comparing and looking up their parts.

#include "sip/sip_uri.h"

#include "sip/sip_text_p.h"

namespace merrow::sip {

namespace {

// Each byte that `allowed` turns down becomes '%' and two upper-case hex digits, so byte 0xE9
// gives "%E9". A '%' gets no special treatment, so text that is already escaped must not be passed
// in where '%' is not allowed.
std::string escapeWith(std::string_view text, bool (*allowed)(char))
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            // A plain char may be negative, which would turn the shift into a negative index.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

} // namespace

bool isSipTokenChar(char c)
{
    // Separators such as ';', '=' and space stay outside the set.
    return isAlnum(c) || isOneOf(c, "-.!%*_+`'~");
}

void appendSipParams(std::string &out, const SipParams &params)
{
    for (const auto &[name, value] : params) {
        out += ';';
        out += name;
        // An empty value is written as a bare flag, ";lr" rather than ";lr=". Values go out as
        // stored, without added quotes.
        if (!value.empty()) {
            out += '=';
            out += value;
        }
    }
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Equal lengths also keep b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerChar(c);
    return out;
}

std::string_view trim(std::string_view text)
{
    // Only the view shrinks; the result still points into the caller's text.
    while (!text.empty() && isLws(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLws(text.back()))
        text.remove_suffix(1);
    return text;
}

const std::string *findParam(const SipParams &params, std::string_view name)
{
    // With duplicates the first wins. The pointer is into `params` and may dangle once the list
    // changes.
    for (const auto &p : params)
        if (equalsNoCase(p.first, name))
            return &p.second;
    return nullptr;
}

bool hasParam(const SipParams &params, std::string_view name)
{
    return findParam(params, name) != nullptr;
}

void setParam(SipParams &params, std::string_view name, std::string_view value)
{
    for (auto &p : params)
        if (equalsNoCase(p.first, name)) {
            // The stored spelling of the name and its place in the list stay; later duplicates are
            // not touched.
            p.second = std::string(value);
            return;
        }
    params.emplace_back(std::string(name), std::string(value));
}

std::string sipEscapeUser(std::string_view text)
{
    return escapeWith(text, isUserChar);
}
std::string sipEscapeHeaderValue(std::string_view text)
{
    return escapeWith(text, isUnreserved);
}

std::string SipUri::userDecoded() const
{
    auto decoded = sipUnescape(user);
    // A bad escape such as "50%" yields the raw user.
    return decoded ? *decoded : user;
}

std::string SipUri::hostPort() const
{
    std::string out = host;
    if (port > 0) {
        out += ':';
        out += std::to_string(port);
    }
    return out;
}

std::string SipUri::toString() const
{
    std::string out = scheme;
    out += ':';
    // Only `opaque` counts for other schemes; host, port and parameters are ignored.
    if (!isSip()) {
        out += opaque;
        return out;
    }
    if (!user.empty()) {
        out += user;
        // The flag, not the text, decides: an empty password still writes its colon.
        if (hasPassword) {
            out += ':';
            out += password;
        }
        out += '@';
    }
    out += hostPort();
    appendSipParams(out, params);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // Two headers come out as "?a=1&b=2".
        out += i == 0 ? '?' : '&';
        out += headers[i].first;
        out += '=';
        out += headers[i].second;
    }
    return out;
}

std::string SipNameAddr::tag() const
{
    const std::string *value = findParam(params, "tag");
    return value ? *value : std::string();
}

std::string SipNameAddr::toString() const
{
    if (wildcard)
        return "*";
    std::string out;
    if (!displayName.empty()) {
        out += '"';
        for (char c : displayName) {
            // Quotes and backslashes would otherwise end or alter the quoted string.
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += "\" ";
    }
    // The brackets keep URI parameters apart from header parameters, as in "<sip:a@b;lr>;tag=x".
    out += '<';
    out += uri.toString();
    out += '>';
    appendSipParams(out, params);
    return out;
}

} // namespace merrow::sip
