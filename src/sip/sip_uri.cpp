#include "sip/sip_uri.h"

#include <charconv>

namespace merrow::sip {

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}
bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
}
bool isMark(char c)
{
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}
bool isUnreserved(char c)
{
    return isAlnum(c) || isMark(c);
}
bool isTokenChar(char c)
{
    return isSipTokenChar(c);
}
bool isLws(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Characters allowed unescaped in the user part, the password, parameters and headers of a SIP URI.
bool isUserChar(char c)
{
    if (isUnreserved(c))
        return true;
    switch (c) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case ';':
    case '?':
    case '/':
        return true;
    default:
        return false;
    }
}
bool isPasswordChar(char c)
{
    if (isUnreserved(c))
        return true;
    switch (c) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
        return true;
    default:
        return false;
    }
}
bool isParamChar(char c)
{
    if (isUnreserved(c))
        return true;
    switch (c) {
    case '[':
    case ']':
    case '/':
    case ':':
    case '&':
    case '+':
    case '$':
        return true;
    default:
        return false;
    }
}
bool isHeaderChar(char c)
{
    if (isUnreserved(c))
        return true;
    switch (c) {
    case '[':
    case ']':
    case '/':
    case '?':
    case ':':
    case '+':
    case '$':
        return true;
    default:
        return false;
    }
}

// Every character allowed or a well-formed %XX escape.
template <typename Pred>
bool validEscaped(std::string_view text, Pred allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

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

} // namespace

bool isSipTokenChar(char c)
{
    if (isAlnum(c))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '!':
    case '%':
    case '*':
    case '_':
    case '+':
    case '`':
    case '\'':
    case '~':
        return true;
    default:
        return false;
    }
}

void appendSipParams(std::string &out, const SipParams &params)
{
    for (const auto &[name, value] : params) {
        out += ';';
        out += name;
        if (!value.empty()) {
            out += '=';
            out += value;
        }
    }
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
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
    while (!text.empty() && isLws(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLws(text.back()))
        text.remove_suffix(1);
    return text;
}

const std::string *findParam(const SipParams &params, std::string_view name)
{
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
            p.second = std::string(value);
            return;
        }
    params.emplace_back(std::string(name), std::string(value));
}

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

static std::string escapeWith(std::string_view text, bool (*allowed)(char))
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string sipEscapeUser(std::string_view text)
{
    return escapeWith(text, isUserChar);
}
std::string sipEscapeHeaderValue(std::string_view text)
{
    return escapeWith(text, isUnreserved);
}

bool parseParams(std::string_view text, SipParams &out)
{
    text = trim(text);
    while (!text.empty()) {
        if (text.front() != ';')
            return false;
        text.remove_prefix(1);
        text = trim(text);
        std::size_t n = 0;
        while (n < text.size() && isTokenChar(text[n]))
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
                value = std::string(text.substr(0, i + 1));
                text = trim(text.substr(i + 1));
            } else {
                std::size_t m = 0;
                while (m < text.size() && (isTokenChar(text[m]) || text[m] == ':' || text[m] == '[' || text[m] == ']'))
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

std::string SipUri::userDecoded() const
{
    auto decoded = sipUnescape(user);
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
    if (!isSip()) {
        out += opaque;
        return out;
    }
    if (!user.empty()) {
        out += user;
        if (hasPassword) {
            out += ':';
            out += password;
        }
        out += '@';
    }
    out += hostPort();
    appendSipParams(out, params);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += headers[i].first;
        out += '=';
        out += headers[i].second;
    }
    return out;
}

std::optional<SipUri> SipUri::parse(std::string_view text)
{
    SipUri uri;
    std::size_t colon = 0;
    while (colon < text.size() && text[colon] != ':')
        ++colon;
    if (colon == 0 || colon >= text.size() || !isAlpha(text[0]))
        return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    uri.scheme = toLower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (!uri.isSip()) {
        if (rest.empty())
            return std::nullopt;
        for (char c : rest)
            if (isLws(c) || c == '<' || c == '>' || c == '"' || static_cast<unsigned char>(c) < 0x21)
                return std::nullopt;
        uri.opaque = std::string(rest);
        return uri;
    }

    // The user info ends at the first '@' (it may hold '?', ';' and ','); headers follow a '?' after it.
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        std::string_view userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        std::string_view password;
        bool hasPassword = false;
        if (auto c = userinfo.find(':'); c != std::string_view::npos) {
            password = userinfo.substr(c + 1);
            userinfo = userinfo.substr(0, c);
            hasPassword = true;
        }
        if (userinfo.empty() || !validEscaped(userinfo, isUserChar) || !validEscaped(password, isPasswordChar))
            return std::nullopt;
        uri.user = std::string(userinfo);
        uri.password = std::string(password);
        uri.hasPassword = hasPassword;
    }
    std::string_view headers;
    bool hasHeaders = false;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        headers = rest.substr(q + 1);
        rest = rest.substr(0, q);
        hasHeaders = true;
    }
    // host[:port] then ;params
    std::string_view hostport = rest;
    std::string_view params;
    std::size_t hostEnd = 0;
    if (!rest.empty() && rest.front() == '[') {
        hostEnd = rest.find(']');
        if (hostEnd == std::string_view::npos)
            return std::nullopt;
        ++hostEnd;
    }
    if (auto semi = rest.find(';', hostEnd); semi != std::string_view::npos) {
        hostport = rest.substr(0, semi);
        params = rest.substr(semi);
    }
    std::string_view host = hostport;
    if (auto c = hostport.find(':', hostEnd); c != std::string_view::npos) {
        host = hostport.substr(0, c);
        std::string_view portText = hostport.substr(c + 1);
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port <= 0
            || port > 65535)
            return std::nullopt;
        uri.port = port;
    }
    if (!validHost(host))
        return std::nullopt;
    uri.host = std::string(host);

    while (!params.empty()) {
        params.remove_prefix(1); // ';'
        std::size_t end = params.find(';');
        std::string_view one = params.substr(0, end);
        params = end == std::string_view::npos ? std::string_view() : params.substr(end);
        std::string_view name = one, value;
        if (auto eq = one.find('='); eq != std::string_view::npos) {
            name = one.substr(0, eq);
            value = one.substr(eq + 1);
            if (value.empty() || !validEscaped(value, isParamChar))
                return std::nullopt;
        }
        if (name.empty() || !validEscaped(name, isParamChar))
            return std::nullopt;
        uri.params.emplace_back(std::string(name), std::string(value));
    }
    if (hasHeaders) {
        if (headers.empty())
            return std::nullopt;
        while (true) {
            std::size_t end = headers.find('&');
            std::string_view one = headers.substr(0, end);
            auto eq = one.find('=');
            if (eq == std::string_view::npos || eq == 0 || !validEscaped(one.substr(0, eq), isHeaderChar)
                || !validEscaped(one.substr(eq + 1), isHeaderChar))
                return std::nullopt;
            uri.headers.emplace_back(std::string(one.substr(0, eq)), std::string(one.substr(eq + 1)));
            if (end == std::string_view::npos)
                break;
            headers = headers.substr(end + 1);
        }
    }
    return uri;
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
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += "\" ";
    }
    out += '<';
    out += uri.toString();
    out += '>';
    appendSipParams(out, params);
    return out;
}

std::optional<SipNameAddr> SipNameAddr::parse(std::string_view text)
{
    SipNameAddr result;
    text = trim(text);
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
        text = trim(text.substr(i + 1));
        if (text.empty() || text.front() != '<')
            return std::nullopt;
    }
    if (auto lt = text.find('<'); lt != std::string_view::npos) {
        // Display name as tokens separated by whitespace.
        std::string_view display = trim(text.substr(0, lt));
        for (char c : display)
            if (!isTokenChar(c) && !isLws(c))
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
        auto uri = SipUri::parse(inner);
        if (!uri)
            return std::nullopt;
        result.uri = std::move(*uri);
        afterUri = text.substr(gt + 1);
    } else {
        // addr-spec: the URI cannot carry parameters, they belong to the header.
        std::size_t end = text.find(';');
        std::string_view spec = trim(text.substr(0, end));
        for (char c : spec)
            if (isLws(c) || c == '?' || c == ',' || c == '"')
                return std::nullopt;
        auto uri = SipUri::parse(spec);
        if (!uri)
            return std::nullopt;
        result.uri = std::move(*uri);
        afterUri = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    if (!parseParams(afterUri, result.params))
        return std::nullopt;
    return result;
}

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
        if (c == '"')
            quoted = true;
        else if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == ',' && angle == 0) {
            auto part = trim(value.substr(start, i - start));
            if (!part.empty())
                parts.push_back(part);
            start = i + 1;
        }
    }
    auto last = trim(value.substr(start));
    if (!last.empty())
        parts.push_back(last);
    return parts;
}

} // namespace merrow::sip
