#pragma once

// SIP requests and responses: parsing from one transport message and serialising. Plain C++ (no Qt).
//
// A parsed message keeps one copy of the received bytes; header names and values are views into it
// (folded lines are unfolded in place). Values added later are kept in the message's own storage.

#include "sip/sip_uri.h"

#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merrow::sip {

enum class SipHeaderId : std::uint8_t {
    other,
    accept,
    allow,
    allowEvents,
    authorization,
    callId,
    contact,
    contentDisposition,
    contentEncoding,
    contentLength,
    contentType,
    cseq,
    event,
    expires,
    from,
    maxForwards,
    minExpires,
    minSE,
    proxyAuthenticate,
    proxyAuthorization,
    proxyRequire,
    reason,
    recordRoute,
    referredBy,
    referTo,
    replaces,
    require,
    route,
    server,
    sessionExpires,
    subject,
    subscriptionState,
    supported,
    to,
    unsupported,
    userAgent,
    via,
    wwwAuthenticate,
};

// Header id for a name (case-insensitive; compact forms such as "v", "i", "m" included).
SipHeaderId sipHeaderId(std::string_view name);
// The full name a header is written with ("Call-ID"); empty for `other`.
std::string_view sipHeaderName(SipHeaderId id);

struct SipHeader {
    SipHeaderId id = SipHeaderId::other;
    std::string_view name;
    std::string_view value;
};

struct SipCSeq {
    std::uint32_t number = 0;
    std::string method;
};

struct SipVia {
    std::string protocol;  // "SIP/2.0/WSS"
    std::string transport; // "WSS"
    std::string host;
    int port = 0;
    SipParams params;

    std::string branch() const;
    std::string toString() const;
    static std::optional<SipVia> parse(std::string_view value);
};

// Limits that keep a hostile peer from making us use unbounded memory or time.
inline constexpr std::size_t kSipMaxMessageSize = 256 * 1024;
inline constexpr std::size_t kSipMaxHeaders = 256;

class SipMessage;

// The outcome of parsing. When `message` is set but `status` is not 0 the message was readable
// enough to answer (a request gets that status), but it must not be processed.
struct SipParseResult;

class SipMessage {
public:
    SipMessage() = default;
    SipMessage(const SipMessage &other);
    SipMessage &operator=(const SipMessage &other);
    SipMessage(SipMessage &&) noexcept = default;
    SipMessage &operator=(SipMessage &&) noexcept = default;

    static SipMessage makeRequest(std::string_view method, std::string_view requestUri);
    static SipMessage makeResponse(int status, std::string_view reason);
    // Parses exactly one message (one WebSocket frame). Leading CRLFs are skipped; bytes after
    // the body (as given by Content-Length) are discarded.
    static SipParseResult parse(std::string_view data);

    bool isRequest() const { return m_isRequest; }
    bool isResponse() const { return !m_isRequest; }
    std::string_view method() const { return m_method; }
    std::string_view requestUri() const { return m_requestUri; }
    int status() const { return m_status; }
    std::string_view reason() const { return m_reason; }
    void setRequestUri(std::string_view uri) { m_requestUri = store(uri); }

    const std::vector<SipHeader> &headers() const { return m_headers; }
    // First value of a header, or empty.
    std::string_view header(SipHeaderId id) const;
    std::string_view header(std::string_view name) const;
    bool hasHeader(SipHeaderId id) const;
    // Every value of a header; comma-separated lists are split (not for auth headers).
    std::vector<std::string_view> headerValues(SipHeaderId id) const;
    std::vector<std::string_view> headerValues(std::string_view name) const;

    void addHeader(std::string_view name, std::string_view value);
    void addHeader(SipHeaderId id, std::string_view value) { addHeader(sipHeaderName(id), value); }
    // Inserts before every other header (a new top Via).
    void prependHeader(std::string_view name, std::string_view value);
    // Replaces every header of that name with one value.
    void setHeader(std::string_view name, std::string_view value);
    void setHeader(SipHeaderId id, std::string_view value) { setHeader(sipHeaderName(id), value); }
    void removeHeader(std::string_view name);
    void removeHeader(SipHeaderId id);

    std::string_view body() const { return m_body; }
    // Sets the body; Content-Type is set when given, removed when the body is empty.
    void setBody(std::string_view body, std::string_view contentType = {});

    // Parsed views of common headers (nullopt when absent or malformed).
    std::optional<SipCSeq> cseq() const;
    std::optional<SipVia> topVia() const;
    std::optional<SipNameAddr> from() const;
    std::optional<SipNameAddr> to() const;
    std::string_view callId() const { return header(SipHeaderId::callId); }

    // The message as sent: start line, headers, Content-Length (always, computed) and body.
    std::string serialize() const;

private:
    friend class SipParser;
    std::string_view store(std::string_view text);

    bool m_isRequest = true;
    std::string_view m_method;
    std::string_view m_requestUri;
    int m_status = 0;
    std::string_view m_reason;
    std::vector<SipHeader> m_headers;
    std::string_view m_body;
    std::vector<char> m_buffer;      // received bytes
    std::forward_list<std::string> m_owned; // text added after parsing (stable addresses, nothing when empty)
};

struct SipParseResult {
    std::optional<SipMessage> message;
    int status = 0;    // 0: valid; else the response a request deserves (400, 505)
    std::string error; // why it is not valid

    bool ok() const { return message.has_value() && status == 0; }
};

// Builds a response to `request` copying Via, From, To, Call-ID and CSeq (RFC 3261 8.2.6).
// `toTag` is added to To when To has no tag yet and the status is above 100.
SipMessage makeResponseTo(const SipMessage &request, int status, std::string_view reason, std::string_view toTag = {});
// The standard reason phrase of a status code ("OK", "Not Found"...), "Unknown" otherwise.
std::string_view sipReasonPhrase(int status);

} // namespace merrow::sip
