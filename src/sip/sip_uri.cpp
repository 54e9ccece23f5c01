// Reading URIs, name-addr values, parameter lists and header lists.

#include "sip/sip_uri.h"

#include "sip/sip_text_p.h"

#include <charconv>

namespace merrow::sip {

namespace {

// Every character allowed or a well-formed %XX escape.
template <typename Pred>
bool validEscaped(std::string_view text, Pred allowed)
{
    // Empty text passes, so callers that need at least one character check that themselves.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            // Skips the two hex digits, which are thereby not tested against `allowed`; the loop's
            // own step passes the last of them.
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

// Checks the characters, not the structure of an address: inside brackets hex digits, colons and
// dots may come in any order. "[]" is refused by the size test, and an underscore in a name is
// refused too.
bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!isHex(c) && c != ':' && c != '.')
                return false;
        return true;
    }
    for (char c : host)
        if (!isAlnum(c) && c != '-' && c != '.')
            return false;
    return true;
}

// "scheme:" at the start of `text`: the scheme, in lower case, into `uri`; what follows the colon.
std::optional<std::string_view> readScheme(std::string_view text, SipUri &uri)
{
    std::size_t colon = 0;
    while (colon < text.size() && text[colon] != ':')
        ++colon;
    // Refuses a missing colon, an empty scheme and one that does not start with a letter.
    // "SIP:bob@h" gives the scheme "sip" and returns "bob@h".
    if (colon == 0 || colon >= text.size() || !isAlpha(text[0]))
        return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    uri.scheme = toLower(text.substr(0, colon));
    return text.substr(colon + 1);
}

// What follows the colon of a URI that is not sip or sips, kept whole.
bool readOpaque(std::string_view rest, SipUri &uri)
{
    if (rest.empty())
        return false;
    // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
    // refused as control characters.
    for (char c : rest)
        if (isLws(c) || c == '<' || c == '>' || c == '"' || static_cast<unsigned char>(c) < 0x21)
            return false;
    uri.opaque = std::string(rest);
    return true;
}

// "user[:password]@" at the start of `rest`, when there is an '@': into `uri`, and `rest` past it.
// The user info ends at the first '@' (it may hold '?', ';' and ',').
bool readUserInfo(std::string_view &rest, SipUri &uri)
{
    const auto at = rest.find('@');
    // No '@' is not an error: the URI has just a host, and `rest` stays as it was.
    if (at == std::string_view::npos)
        return true;
    std::string_view userinfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
    std::string_view password;
    bool hasPassword = false;
    // Splits at the first colon, so a further one lands in the password, where isPasswordChar
    // decides on it.
    if (auto c = userinfo.find(':'); c != std::string_view::npos) {
        password = userinfo.substr(c + 1);
        userinfo = userinfo.substr(0, c);
        hasPassword = true;
    }
    // The user must not be empty but the password may be; hasPassword is what tells "bob:@h" from
    // "bob@h".
    if (userinfo.empty() || !validEscaped(userinfo, isUserChar) || !validEscaped(password, isPasswordChar))
        return false;
    uri.user = std::string(userinfo);
    uri.password = std::string(password);
    uri.hasPassword = hasPassword;
    return true;
}

// A port number from 1 to 65535, the whole of `text`.
bool readPort(std::string_view text, int &port)
{
    // from_chars stops at the first character that is no digit, so the end must be compared:
    // "5060x" is refused. `port` may have been written even when this returns false, as with
    // 70000, so use it only on success.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535;
}

// ";name[=value]" parameters of the URI, each checked for its characters.
bool readUriParams(std::string_view params, SipUri &uri)
{
    // Expects `params` to be empty or to start with ';', which each round removes.
    // ";transport=ws;lr" gives ("transport", "ws") and ("lr", "").
    while (!params.empty()) {
        params.remove_prefix(1); // ';'
        std::size_t end = params.find(';');
        std::string_view one = params.substr(0, end);
        params = end == std::string_view::npos ? std::string_view() : params.substr(end);
        std::string_view name = one, value;
        if (auto eq = one.find('='); eq != std::string_view::npos) {
            name = one.substr(0, eq);
            value = one.substr(eq + 1);
            // "lr=" is refused, so an empty stored value means that the parameter had no '='.
            if (value.empty() || !validEscaped(value, isParamChar))
                return false;
        }
        if (name.empty() || !validEscaped(name, isParamChar))
            return false;
        uri.params.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

// "host[:port]" then the parameters: into `uri`. An IPv6 reference keeps its brackets.
bool readHostPortParams(std::string_view rest, SipUri &uri)
{
    std::string_view hostport = rest;
    std::string_view params;
    std::size_t hostEnd = 0;
    // hostEnd is moved past the ']' so that the searches below skip the colons of an IPv6 address.
    // In "[::1]:5060;lr" it becomes 5, the ';' is found at 10 and the port colon at 5, which
    // leaves the host "[::1]".
    if (!rest.empty() && rest.front() == '[') {
        hostEnd = rest.find(']');
        if (hostEnd == std::string_view::npos)
            return false;
        ++hostEnd;
    }
    if (auto semi = rest.find(';', hostEnd); semi != std::string_view::npos) {
        hostport = rest.substr(0, semi);
        params = rest.substr(semi);
    }
    std::string_view host = hostport;
    // Without a colon uri.port is left untouched; a colon with nothing after it is refused by
    // readPort().
    if (auto c = hostport.find(':', hostEnd); c != std::string_view::npos) {
        host = hostport.substr(0, c);
        if (!readPort(hostport.substr(c + 1), uri.port))
            return false;
    }
    // Also catches text between the ']' and the port: "[::1]x" does not end in a bracket.
    if (!validHost(host))
        return false;
    uri.host = std::string(host);
    return readUriParams(params, uri);
}

// "name=value" headers joined by '&' (the text after the '?'): at least one.
bool readUriHeaders(std::string_view headers, SipUri &uri)
{
    if (headers.empty())
        return false;
    while (true) {
        std::size_t end = headers.find('&');
        std::string_view one = headers.substr(0, end);
        // The '=' is required and the name must not be empty, but the value may be: "a=1&b=" is
        // accepted. A trailing '&' leaves an empty last piece, which is refused.
        auto eq = one.find('=');
        if (eq == std::string_view::npos || eq == 0 || !validEscaped(one.substr(0, eq), isHeaderChar)
            || !validEscaped(one.substr(eq + 1), isHeaderChar))
            return false;
        uri.headers.emplace_back(std::string(one.substr(0, eq)), std::string(one.substr(eq + 1)));
        if (end == std::string_view::npos)
            return true;
        headers = headers.substr(end + 1);
    }
}

} // namespace

// Decodes in one pass: "%41lice" becomes "Alice" (4 * 16 + 1 = 65), and "%2541" becomes "%41", not
// "A". The result is raw bytes and may hold a NUL from "%00". A broken escape gives nullopt.
std::optional<std::string> sipUnescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
        out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// For header parameters, which unlike URI parameters may have whitespace around ';' and '='.
// Results are appended to `out`, which on failure keeps the ones read so far.
bool parseParams(std::string_view text, SipParams &out)
{
    text = trim(text);
    while (!text.empty()) {
        // Also refuses leftovers after the previous value, such as the y in ;a="x"y.
        if (text.front() != ';')
            return false;
        text.remove_prefix(1);
        text = trim(text);
        std::size_t n = 0;
        while (n < text.size() && isSipTokenChar(text[n]))
            ++n;
        if (n == 0)
            return false;
        std::string name(text.substr(0, n));
        text = trim(text.substr(n));
        std::string value;
        if (!text.empty() && text.front() == '=') {
            text = trim(text.substr(1));
            if (!text.empty() && text.front() == '"') {
                std::size_t i = 1;
                bool closed = false;
                for (; i < text.size(); ++i) {
                    // Steps over the escaped character, so that \" does not end the string. A
                    // backslash at the very end leaves the string unclosed.
                    if (text[i] == '\\') {
                        ++i;
                        continue;
                    }
                    if (text[i] == '"') {
                        closed = true;
                        break;
                    }
                }
                if (!closed)
                    return false;
                // The quotes and backslashes stay in the value; a caller that wants the plain text
                // has to remove them.
                value = std::string(text.substr(0, i + 1));
                text = trim(text.substr(i + 1));
            } else {
                // Colons and brackets are accepted besides token characters, so that an IPv6
                // address can stand unquoted. An '=' with no value after it is refused.
                std::size_t m = 0;
                while (m < text.size()
                       && (isSipTokenChar(text[m]) || text[m] == ':' || text[m] == '[' || text[m] == ']'))
                    ++m;
                if (m == 0)
                    return false;
                value = std::string(text.substr(0, m));
                text = trim(text.substr(m));
            }
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

std::optional<SipUri> SipUri::parse(std::string_view text)
{
    SipUri uri;
    std::optional<std::string_view> rest = readScheme(text, uri);
    if (!rest)
        return std::nullopt;
    // Other schemes are not taken apart: in "tel:+123" the text "+123" goes whole into `opaque`.
    if (!uri.isSip())
        return readOpaque(*rest, uri) ? std::optional<SipUri>(std::move(uri)) : std::nullopt;
    // Has to come before the search for '?', since the user may contain one: "sip:a?b@h?x=1" has
    // the user "a?b" and the header x=1.
    if (!readUserInfo(*rest, uri))
        return std::nullopt;
    // Headers follow a '?' after the user info.
    std::string_view address = *rest;
    // Kept optional to tell no '?' at all from one with nothing after it, which readUriHeaders()
    // refuses.
    std::optional<std::string_view> headers;
    if (auto q = address.find('?'); q != std::string_view::npos) {
        headers = address.substr(q + 1);
        address = address.substr(0, q);
    }
    if (!readHostPortParams(address, uri) || (headers && !readUriHeaders(*headers, uri)))
        return std::nullopt;
    return uri;
}

std::optional<SipNameAddr> SipNameAddr::parse(std::string_view text)
{
    SipNameAddr result;
    text = trim(text);
    // The wildcard counts just when it stands alone; "*;expires=0" goes on to the URI parser and
    // fails there for want of a scheme.
    if (text == "*") {
        result.wildcard = true;
        return result;
    }
    std::string_view afterUri;
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        bool closed = false;
        std::string name;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\\') {
                if (i + 1 >= text.size())
                    return std::nullopt;
                // Here the escape is resolved, unlike in parseParams(): the display name is stored
                // without quotes or backslashes.
                name += text[++i];
                continue;
            }
            if (c == '"') {
                closed = true;
                break;
            }
            name += c;
        }
        if (!closed)
            return std::nullopt;
        result.displayName = std::move(name);
        // After a quoted name the '<' must come next, so `display` below is empty and the quoted
        // name is not overwritten.
        text = trim(text.substr(i + 1));
        if (text.empty() || text.front() != '<')
            return std::nullopt;
    }
    if (auto lt = text.find('<'); lt != std::string_view::npos) {
        // Display name as tokens separated by whitespace.
        std::string_view display = trim(text.substr(0, lt));
        for (char c : display)
            if (!isSipTokenChar(c) && !isLws(c))
                return std::nullopt;
        if (!display.empty())
            result.displayName = std::string(display);
        auto gt = text.find('>', lt);
        if (gt == std::string_view::npos)
            return std::nullopt;
        std::string_view inner = text.substr(lt + 1, gt - lt - 1);
        for (char c : inner)
            if (isLws(c))
                return std::nullopt;
        // Parameters inside the brackets belong to the URI and those after them to the header: in
        // "<sip:bob@h;lr>;tag=1", lr goes to the URI and tag to result.params.
        auto uri = SipUri::parse(inner);
        if (!uri)
            return std::nullopt;
        result.uri = std::move(*uri);
        afterUri = text.substr(gt + 1);
    } else {
        // addr-spec: the URI cannot carry parameters, they belong to the header.
        std::size_t end = text.find(';');
        std::string_view spec = trim(text.substr(0, end));
        // Without brackets these characters would leave it unclear where the URI ends, so such a
        // value is refused.
        for (char c : spec)
            if (isLws(c) || c == '?' || c == ',' || c == '"')
                return std::nullopt;
        auto uri = SipUri::parse(spec);
        if (!uri)
            return std::nullopt;
        result.uri = std::move(*uri);
        // The ';' stays at the front, because parseParams() expects one before each parameter.
        afterUri = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    // Also refuses text after the '>' that does not start with ';'.
    if (!parseParams(afterUri, result.params))
        return std::nullopt;
    return result;
}

// Splits at the commas that lie outside quotes and angle brackets. The parts are views into
// `value`, so its text must outlive them.
std::vector<std::string_view> splitHeaderList(std::string_view value)
{
    std::vector<std::string_view> parts;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        // In "A, B" <sip:a@h>, <sip:c@h> the first comma is quoted, so there are two parts. A '>'
        // without an open '<' is ignored, which keeps the depth from going below zero.
        if (c == '"')
            quoted = true;
        else if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == ',' && angle == 0) {
            // Empty entries are dropped: "a,,b" gives "a" and "b".
            auto part = trim(value.substr(start, i - start));
            if (!part.empty())
                parts.push_back(part);
            start = i + 1;
        }
    }
    // The last entry has no comma after it. An unclosed quote or '<' makes the rest of the value
    // one part, and it is left to the entry's own parser to refuse it.
    auto last = trim(value.substr(start));
    if (!last.empty())
        parts.push_back(last);
    return parts;
}

} // namespace merrow::sip
