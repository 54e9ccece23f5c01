#include "sip/sip_message.h"

#include "sip/sip_text_p.h"

namespace merrow::sip {

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
}

struct NameEntry {
    std::string_view name;
    SipHeaderId id;
};

// Full names in their written form; lookup is by length and case-insensitive compare.
constexpr NameEntry kHeaderNames[] = {
    {"Accept", SipHeaderId::accept},
    {"Allow", SipHeaderId::allow},
    {"Allow-Events", SipHeaderId::allowEvents},
    {"Authorization", SipHeaderId::authorization},
    {"Call-ID", SipHeaderId::callId},
    {"Contact", SipHeaderId::contact},
    {"Content-Disposition", SipHeaderId::contentDisposition},
    {"Content-Encoding", SipHeaderId::contentEncoding},
    {"Content-Length", SipHeaderId::contentLength},
    {"Content-Type", SipHeaderId::contentType},
    {"CSeq", SipHeaderId::cseq},
    {"Event", SipHeaderId::event},
    {"Expires", SipHeaderId::expires},
    {"From", SipHeaderId::from},
    {"Max-Forwards", SipHeaderId::maxForwards},
    {"Min-Expires", SipHeaderId::minExpires},
    {"Min-SE", SipHeaderId::minSE},
    {"Proxy-Authenticate", SipHeaderId::proxyAuthenticate},
    {"Proxy-Authorization", SipHeaderId::proxyAuthorization},
    {"Proxy-Require", SipHeaderId::proxyRequire},
    {"Reason", SipHeaderId::reason},
    {"Record-Route", SipHeaderId::recordRoute},
    {"Referred-By", SipHeaderId::referredBy},
    {"Refer-To", SipHeaderId::referTo},
    {"Replaces", SipHeaderId::replaces},
    {"Require", SipHeaderId::require},
    {"Route", SipHeaderId::route},
    {"Server", SipHeaderId::server},
    {"Session-Expires", SipHeaderId::sessionExpires},
    {"Subject", SipHeaderId::subject},
    {"Subscription-State", SipHeaderId::subscriptionState},
    {"Supported", SipHeaderId::supported},
    {"To", SipHeaderId::to},
    {"Unsupported", SipHeaderId::unsupported},
    {"User-Agent", SipHeaderId::userAgent},
    {"Via", SipHeaderId::via},
    {"WWW-Authenticate", SipHeaderId::wwwAuthenticate},
};

SipHeaderId compactHeader(char c)
{
    switch (lower(c)) {
    case 'i':
        return SipHeaderId::callId;
    case 'm':
        return SipHeaderId::contact;
    case 'e':
        return SipHeaderId::contentEncoding;
    case 'l':
        return SipHeaderId::contentLength;
    case 'c':
        return SipHeaderId::contentType;
    case 'o':
        return SipHeaderId::event;
    case 'f':
        return SipHeaderId::from;
    case 'b':
        return SipHeaderId::referredBy;
    case 'r':
        return SipHeaderId::referTo;
    case 's':
        return SipHeaderId::subject;
    case 'k':
        return SipHeaderId::supported;
    case 't':
        return SipHeaderId::to;
    case 'u':
        return SipHeaderId::allowEvents;
    case 'v':
        return SipHeaderId::via;
    case 'x':
        return SipHeaderId::sessionExpires;
    default:
        return SipHeaderId::other;
    }
}

// Headers whose values are never split at commas (they hold commas of their own).
bool isSingleValued(SipHeaderId id)
{
    switch (id) {
    case SipHeaderId::authorization:
    case SipHeaderId::proxyAuthorization:
    case SipHeaderId::wwwAuthenticate:
    case SipHeaderId::proxyAuthenticate:
    case SipHeaderId::callId:
    case SipHeaderId::cseq:
    case SipHeaderId::from:
    case SipHeaderId::to:
    case SipHeaderId::subject:
    case SipHeaderId::userAgent:
    case SipHeaderId::server:
    case SipHeaderId::contentType:
    case SipHeaderId::contentLength:
    case SipHeaderId::maxForwards:
    case SipHeaderId::expires:
    case SipHeaderId::minExpires:
    case SipHeaderId::referTo:
    case SipHeaderId::referredBy:
    case SipHeaderId::replaces:
        return true;
    default:
        return false;
    }
}

} // namespace

SipHeaderId sipHeaderId(std::string_view name)
{
    if (name.size() == 1)
        return compactHeader(name[0]);
    for (const auto &entry : kHeaderNames)
        if (entry.name.size() == name.size() && lower(entry.name[0]) == lower(name[0])
            && equalsNoCase(entry.name, name))
            return entry.id;
    return SipHeaderId::other;
}

std::string_view sipHeaderName(SipHeaderId id)
{
    for (const auto &entry : kHeaderNames)
        if (entry.id == id)
            return entry.name;
    return {};
}

std::string SipVia::branch() const
{
    const std::string *value = findParam(params, "branch");
    return value ? *value : std::string();
}

std::string SipVia::toString() const
{
    std::string out = protocol;
    out += ' ';
    out += host;
    if (port > 0) {
        out += ':';
        out += std::to_string(port);
    }
    appendSipParams(out, params);
    return out;
}

std::optional<SipVia> SipVia::parse(std::string_view value)
{
    // sent-protocol = name SLASH version SLASH transport, with optional blanks around the slashes.
    SipVia via;
    std::string_view rest = trim(value);
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t n = 0;
        while (n < rest.size() && isSipTokenChar(rest[n]))
            ++n;
        if (n == 0)
            return std::nullopt;
        parts[i] = std::string(rest.substr(0, n));
        rest = trim(rest.substr(n));
        if (i < 2) {
            if (rest.empty() || rest.front() != '/')
                return std::nullopt;
            rest = trim(rest.substr(1));
        }
    }
    if (!equalsNoCase(parts[0], "SIP") || parts[1] != "2.0")
        return std::nullopt;
    via.transport = parts[2];
    for (char &c : via.transport)
        c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    via.protocol = "SIP/2.0/" + via.transport;
    // sent-by
    std::size_t end = 0;
    if (!rest.empty() && rest.front() == '[') {
        end = rest.find(']');
        if (end == std::string_view::npos)
            return std::nullopt;
        ++end;
    }
    while (end < rest.size() && rest[end] != ';' && rest[end] != ':' && !isSipWs(rest[end]))
        ++end;
    via.host = std::string(rest.substr(0, end));
    if (via.host.empty())
        return std::nullopt;
    for (char c : via.host)
        if (!isSipTokenChar(c) && c != '[' && c != ']' && c != ':')
            return std::nullopt;
    rest = trim(rest.substr(end));
    if (!rest.empty() && rest.front() == ':') {
        rest = trim(rest.substr(1));
        std::size_t n = 0;
        while (n < rest.size() && isSipDigit(rest[n]))
            ++n;
        std::uint64_t port = 0;
        if (!parseSipDecimal(rest.substr(0, n), 65535, port) || port == 0)
            return std::nullopt;
        via.port = int(port);
        rest = rest.substr(n);
    }
    if (!parseParams(rest, via.params))
        return std::nullopt;
    return via;
}

// ---- SipMessage ----

SipMessage::SipMessage(const SipMessage &other)
{
    *this = other;
}

SipMessage &SipMessage::operator=(const SipMessage &other)
{
    if (this == &other)
        return *this;
    // A copy keeps its text in one buffer, exactly as long as its parts: a built message has each
    // part in a string of its own, and copies are what a call keeps for its lifetime (its INVITE,
    // a transaction's request and last response).
    std::size_t size = other.m_method.size() + other.m_requestUri.size() + other.m_reason.size() + other.m_body.size();
    for (const auto &h : other.m_headers)
        size += h.name.size() + h.value.size();
    std::vector<char> buffer;
    buffer.reserve(size);
    auto pack = [&buffer](std::string_view view) -> std::string_view {
        if (view.data() == nullptr)
            return {};
        const std::size_t at = buffer.size();
        buffer.insert(buffer.end(), view.begin(), view.end());
        return std::string_view(buffer.data() + at, view.size());
    };
    std::vector<SipHeader> headers;
    headers.reserve(other.m_headers.size());
    m_isRequest = other.m_isRequest;
    m_method = pack(other.m_method);
    m_requestUri = pack(other.m_requestUri);
    m_status = other.m_status;
    m_reason = pack(other.m_reason);
    for (const auto &h : other.m_headers)
        headers.push_back({h.id, pack(h.name), pack(h.value)});
    m_body = pack(other.m_body);
    m_headers = std::move(headers);
    m_buffer = std::move(buffer); // moving keeps the data where the views point
    m_owned.clear();
    return *this;
}

std::string_view SipMessage::store(std::string_view text)
{
    m_owned.emplace_front(text);
    return m_owned.front();
}

SipMessage SipMessage::makeRequest(std::string_view method, std::string_view requestUri)
{
    SipMessage m;
    m.m_isRequest = true;
    m.m_method = m.store(method);
    m.m_requestUri = m.store(requestUri);
    return m;
}

SipMessage SipMessage::makeResponse(int status, std::string_view reason)
{
    SipMessage m;
    m.m_isRequest = false;
    m.m_status = status;
    m.m_reason = m.store(reason);
    return m;
}

std::string_view SipMessage::header(SipHeaderId id) const
{
    for (const auto &h : m_headers)
        if (h.id == id)
            return h.value;
    return {};
}

std::string_view SipMessage::header(std::string_view name) const
{
    const SipHeaderId id = sipHeaderId(name);
    if (id != SipHeaderId::other)
        return header(id);
    for (const auto &h : m_headers)
        if (h.id == SipHeaderId::other && equalsNoCase(h.name, name))
            return h.value;
    return {};
}

bool SipMessage::hasHeader(SipHeaderId id) const
{
    for (const auto &h : m_headers)
        if (h.id == id)
            return true;
    return false;
}

std::vector<std::string_view> SipMessage::headerValues(SipHeaderId id) const
{
    std::vector<std::string_view> out;
    for (const auto &h : m_headers) {
        if (h.id != id)
            continue;
        if (isSingleValued(id)) {
            out.push_back(h.value);
        } else {
            for (auto part : splitHeaderList(h.value))
                out.push_back(part);
        }
    }
    return out;
}

std::vector<std::string_view> SipMessage::headerValues(std::string_view name) const
{
    const SipHeaderId id = sipHeaderId(name);
    if (id != SipHeaderId::other)
        return headerValues(id);
    std::vector<std::string_view> out;
    for (const auto &h : m_headers)
        if (h.id == SipHeaderId::other && equalsNoCase(h.name, name))
            for (auto part : splitHeaderList(h.value))
                out.push_back(part);
    return out;
}

void SipMessage::addHeader(std::string_view name, std::string_view value)
{
    m_headers.push_back({sipHeaderId(name), store(name), store(value)});
}

void SipMessage::prependHeader(std::string_view name, std::string_view value)
{
    m_headers.insert(m_headers.begin(), SipHeader{sipHeaderId(name), store(name), store(value)});
}

void SipMessage::setHeader(std::string_view name, std::string_view value)
{
    removeHeader(name);
    addHeader(name, value);
}

void SipMessage::removeHeader(std::string_view name)
{
    const SipHeaderId id = sipHeaderId(name);
    if (id != SipHeaderId::other) {
        removeHeader(id);
        return;
    }
    std::erase_if(m_headers,
                  [&](const SipHeader &h) { return h.id == SipHeaderId::other && equalsNoCase(h.name, name); });
}

void SipMessage::removeHeader(SipHeaderId id)
{
    std::erase_if(m_headers, [&](const SipHeader &h) { return h.id == id; });
}

void SipMessage::setBody(std::string_view body, std::string_view contentType)
{
    m_body = body.empty() ? std::string_view() : store(body);
    if (body.empty())
        removeHeader(SipHeaderId::contentType);
    else if (!contentType.empty())
        setHeader(SipHeaderId::contentType, contentType);
}

std::optional<SipCSeq> SipMessage::cseq() const
{
    std::string_view value = trim(header(SipHeaderId::cseq));
    std::size_t n = 0;
    while (n < value.size() && isSipDigit(value[n]))
        ++n;
    std::uint64_t number = 0;
    if (!parseSipDecimal(value.substr(0, n), 0x7fffffffULL, number))
        return std::nullopt;
    std::string_view method = trim(value.substr(n));
    if (!isSipToken(method) || n == value.size() || !isSipWs(value[n]))
        return std::nullopt;
    return SipCSeq{std::uint32_t(number), std::string(method)};
}

std::optional<SipVia> SipMessage::topVia() const
{
    for (const auto &h : m_headers) {
        if (h.id != SipHeaderId::via)
            continue;
        auto parts = splitHeaderList(h.value);
        if (parts.empty())
            return std::nullopt;
        return SipVia::parse(parts.front());
    }
    return std::nullopt;
}

std::optional<SipNameAddr> SipMessage::from() const
{
    if (!hasHeader(SipHeaderId::from))
        return std::nullopt;
    return SipNameAddr::parse(header(SipHeaderId::from));
}

std::optional<SipNameAddr> SipMessage::to() const
{
    if (!hasHeader(SipHeaderId::to))
        return std::nullopt;
    return SipNameAddr::parse(header(SipHeaderId::to));
}

std::string SipMessage::serialize() const
{
    std::string out;
    std::size_t size = 64 + m_body.size();
    for (const auto &h : m_headers)
        size += h.name.size() + h.value.size() + 4;
    out.reserve(size);
    if (m_isRequest) {
        out += m_method;
        out += ' ';
        out += m_requestUri;
        out += " SIP/2.0\r\n";
    } else {
        out += "SIP/2.0 ";
        out += std::to_string(m_status);
        out += ' ';
        out += m_reason;
        out += "\r\n";
    }
    for (const auto &h : m_headers) {
        if (h.id == SipHeaderId::contentLength)
            continue;
        out += h.name;
        out += ": ";
        out += h.value;
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(m_body.size());
    out += "\r\n\r\n";
    out += m_body;
    return out;
}

SipMessage makeResponseTo(const SipMessage &request, int status, std::string_view reason, std::string_view toTag)
{
    SipMessage response = SipMessage::makeResponse(status, reason.empty() ? sipReasonPhrase(status) : reason);
    for (const auto &h : request.headers()) {
        switch (h.id) {
        case SipHeaderId::via:
        case SipHeaderId::from:
        case SipHeaderId::callId:
        case SipHeaderId::cseq:
            response.addHeader(h.name, h.value);
            break;
        case SipHeaderId::to: {
            std::string to(h.value);
            if (status > 100 && !toTag.empty()) {
                auto parsed = SipNameAddr::parse(h.value);
                if (parsed && parsed->tag().empty())
                    to += ";tag=" + std::string(toTag);
            }
            response.addHeader("To", to);
            break;
        }
        default:
            break;
        }
    }
    return response;
}

std::string_view sipReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Trying";
    case 180:
        return "Ringing";
    case 183:
        return "Session Progress";
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Unsupported URI Scheme";
    case 420:
        return "Bad Extension";
    case 423:
        return "Interval Too Brief";
    case 480:
        return "Temporarily Unavailable";
    case 481:
        return "Call/Transaction Does Not Exist";
    case 483:
        return "Too Many Hops";
    case 486:
        return "Busy Here";
    case 487:
        return "Request Terminated";
    case 488:
        return "Not Acceptable Here";
    case 500:
        return "Server Internal Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "Version Not Supported";
    case 603:
        return "Decline";
    default:
        return "Unknown";
    }
}

} // namespace merrow::sip
