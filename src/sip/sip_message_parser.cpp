#include "sip/sip_message.h"

#include "sip/sip_text_p.h"

#include <cstring>

namespace merrow::sip {

namespace {

// The line from `from` up to the next CRLF, whose position goes to `pos` (npos when there is none).
std::string_view findCrlf(std::string_view text, std::size_t from, std::size_t &pos)
{
    const char *base = text.data();
    const char *p = static_cast<const char *>(std::memchr(base + from, '\r', text.size() - from));
    while (p && p + 1 < base + text.size()) {
        if (p[1] == '\n') {
            pos = std::size_t(p - base);
            return text.substr(from, pos - from);
        }
        p = static_cast<const char *>(std::memchr(p + 1, '\r', std::size_t(base + text.size() - p - 1)));
    }
    pos = std::string_view::npos;
    return {};
}

SipParseResult fail(int status, std::string error)
{
    SipParseResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

} // namespace

// Reads one message in steps: the start line, the header lines, the body, then the checks every
// message must pass. A step that returns false has left the outcome in m_result.
class SipParser {
public:
    static SipParseResult parse(std::string_view data);

private:
    explicit SipParser(std::string_view input);

    bool readStartLine();
    bool readStatusLine(std::string_view line);
    bool readRequestLine(std::string_view line);
    bool readHeaders();
    bool readFoldedLine(std::size_t pos, std::size_t end);
    bool readBody();
    bool checkRequiredHeaders();
    bool checkRequest(const SipCSeq &cseq);

    SipMessage &message() { return *m_result.message; }
    // Unreadable: there is nothing to answer.
    bool drop(const char *why);
    // Readable enough to answer with `status`; the first reason found is the one given.
    void refuse(int status, const char *why);
    // A required header is wrong: a request is answered 400, a response is dropped.
    bool invalid(const char *why);

    SipParseResult m_result;
    char *m_base = nullptr;
    std::string_view m_text;
    std::size_t m_pos = 0; // where the next step reads
};

SipParseResult SipMessage::parse(std::string_view data)
{
    return SipParser::parse(data);
}

SipParseResult SipParser::parse(std::string_view input)
{
    while (input.size() >= 2 && input[0] == '\r' && input[1] == '\n')
        input.remove_prefix(2);
    if (input.empty())
        return fail(0, "empty message");
    if (input.size() > kSipMaxMessageSize)
        return fail(0, "message too large");
    SipParser parser(input);
    if (parser.readStartLine() && parser.readHeaders() && parser.readBody() && parser.m_result.status == 0)
        parser.checkRequiredHeaders();
    return std::move(parser.m_result);
}

SipParser::SipParser(std::string_view input)
{
    SipMessage &m = m_result.message.emplace();
    m.m_buffer.assign(input.begin(), input.end());
    m_base = m.m_buffer.data();
    m_text = std::string_view(m_base, m.m_buffer.size());
}

bool SipParser::drop(const char *why)
{
    m_result = fail(0, why);
    return false;
}

void SipParser::refuse(int status, const char *why)
{
    if (m_result.status != 0)
        return;
    m_result.status = status;
    m_result.error = why;
}

bool SipParser::invalid(const char *why)
{
    if (message().m_isRequest)
        m_result.status = 400;
    else
        m_result.message.reset();
    m_result.error = why;
    return false;
}

bool SipParser::readStartLine()
{
    std::size_t lineEnd = 0;
    const std::string_view line = findCrlf(m_text, 0, lineEnd);
    if (lineEnd == std::string_view::npos)
        return drop("no end of start line");
    m_pos = lineEnd + 2;
    if (line.size() > 8 && line.substr(0, 8) == "SIP/2.0 ")
        return readStatusLine(line.substr(8));
    return readRequestLine(line);
}

bool SipParser::readStatusLine(std::string_view rest)
{
    SipMessage &m = message();
    m.m_isRequest = false;
    if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' '))
        return drop("bad status line");
    std::uint64_t code = 0;
    if (!parseSipDecimal(rest.substr(0, 3), 999, code) || code < 100 || code > 699)
        return drop("bad status code");
    m.m_status = int(code);
    m.m_reason = rest.size() > 4 ? rest.substr(4) : std::string_view(rest.data() + rest.size(), 0);
    for (char c : m.m_reason)
        if (c == '\r' || c == '\n' || c == '\0')
            return drop("bad reason phrase");
    return true;
}

bool SipParser::readRequestLine(std::string_view line)
{
    SipMessage &m = message();
    m.m_isRequest = true;
    const std::size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos)
        return drop("bad request line");
    const std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return drop("bad request line");
    m.m_method = line.substr(0, sp1);
    m.m_requestUri = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!isSipToken(m.m_method))
        return drop("bad method");
    // From here on a request is answered: the headers are read first, then the status decided.
    if (m.m_requestUri.empty() || version.find(' ') != std::string_view::npos)
        refuse(400, "bad request line");
    else if (!(version.size() == 7 && equalsNoCase(version.substr(0, 4), "SIP/") && version.substr(3) == "/2.0")) {
        if (version.size() >= 5 && equalsNoCase(version.substr(0, 4), "SIP/"))
            refuse(505, "unsupported SIP version");
        else
            refuse(400, "bad SIP version");
    }
    return true;
}

// Header lines up to the empty line, with folded continuation lines joined in place.
bool SipParser::readHeaders()
{
    SipMessage &m = message();
    m.m_headers.reserve(16);
    while (m_pos <= m_text.size()) {
        std::size_t end = 0;
        const std::string_view line = findCrlf(m_text, m_pos, end);
        if (end == std::string_view::npos)
            return drop("headers not terminated");
        if (line.empty()) {
            m_pos = end + 2;
            return true;
        }
        if (isSipWs(line.front())) {
            if (!readFoldedLine(m_pos, end))
                return false;
        } else if (const std::size_t colon = line.find(':'); colon == std::string_view::npos) {
            refuse(400, "header line without a colon");
        } else {
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && isSipWs(name.back()))
                name.remove_suffix(1);
            if (!isSipToken(name)) {
                refuse(400, "bad header name");
            } else {
                if (m.m_headers.size() >= kSipMaxHeaders)
                    return drop("too many headers");
                m.m_headers.push_back({sipHeaderId(name), name, trim(line.substr(colon + 1))});
            }
        }
        m_pos = end + 2;
    }
    return drop("headers not terminated");
}

// A continuation line [pos, end): the CRLF before it becomes blanks and the previous value grows.
bool SipParser::readFoldedLine(std::size_t pos, std::size_t end)
{
    SipMessage &m = message();
    if (m.m_headers.empty())
        return drop("continuation line without a header");
    m_base[pos - 2] = ' ';
    m_base[pos - 1] = ' ';
    SipHeader &prev = m.m_headers.back();
    const char *valueStart = prev.value.empty() ? m_base + pos : prev.value.data();
    prev.value = trim(std::string_view(valueStart, std::size_t(m_base + end - valueStart)));
    return true;
}

// The body, bounded by Content-Length when given; extra bytes are discarded.
bool SipParser::readBody()
{
    SipMessage &m = message();
    const std::size_t available = m_text.size() - m_pos;
    std::size_t bodySize = available;
    bool haveLength = false;
    for (const auto &h : m.m_headers) {
        if (h.id != SipHeaderId::contentLength)
            continue;
        std::uint64_t length = 0;
        if (!parseSipDecimal(h.value, kSipMaxMessageSize, length)) {
            refuse(400, "bad Content-Length");
            return false;
        }
        if (haveLength && length != bodySize) {
            refuse(400, "conflicting Content-Length");
            return false;
        }
        haveLength = true;
        bodySize = std::size_t(length);
    }
    if (bodySize > available) {
        refuse(400, "body shorter than Content-Length");
        return false;
    }
    m.m_body = std::string_view(m_base + m_pos, bodySize);
    return true;
}

// The headers every message must carry, once each where only one may appear.
bool SipParser::checkRequiredHeaders()
{
    const SipMessage &m = message();
    if (!m.hasHeader(SipHeaderId::via) || !m.topVia())
        return invalid("missing or bad Via");
    for (SipHeaderId single : {SipHeaderId::from, SipHeaderId::to, SipHeaderId::callId, SipHeaderId::cseq}) {
        int count = 0;
        for (const auto &h : m.m_headers)
            count += h.id == single ? 1 : 0;
        if (count > 1)
            return invalid("a single-valued header appears more than once");
    }
    if (splitHeaderList(m.header(SipHeaderId::from)).size() > 1
        || splitHeaderList(m.header(SipHeaderId::to)).size() > 1)
        return invalid("more than one address in From or To");
    const auto from = m.from();
    const auto to = m.to();
    if (!from || from->wildcard)
        return invalid("missing or bad From");
    if (!to || to->wildcard)
        return invalid("missing or bad To");
    if (trim(m.callId()).empty())
        return invalid("missing Call-ID");
    const auto cseq = m.cseq();
    if (!cseq)
        return invalid("missing or bad CSeq");
    return !m.m_isRequest || checkRequest(*cseq);
}

bool SipParser::checkRequest(const SipCSeq &cseq)
{
    const SipMessage &m = message();
    if (cseq.method != m.m_method)
        return invalid("CSeq method does not match the request");
    const auto uri = SipUri::parse(m.m_requestUri);
    if (!uri)
        return invalid("bad Request-URI");
    if (uri->isSip() && !uri->headers.empty())
        return invalid("headers in the Request-URI");
    if (m.hasHeader(SipHeaderId::maxForwards)) {
        std::uint64_t hops = 0;
        if (!parseSipDecimal(m.header(SipHeaderId::maxForwards), 255, hops))
            return invalid("bad Max-Forwards");
    }
    for (auto contact : m.headerValues(SipHeaderId::contact))
        if (!SipNameAddr::parse(contact))
            return invalid("bad Contact");
    return true;
}

} // namespace merrow::sip
