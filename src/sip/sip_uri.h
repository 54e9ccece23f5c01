#pragma once

// SIP URIs and name-addr values. Plain C++ (no Qt) so the parser also builds for fuzzing and benchmarks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merrow::sip {

using SipParams = std::vector<std::pair<std::string, std::string>>; // name, value ("" when absent)

// Finds a parameter by name, case-insensitively.
const std::string *findParam(const SipParams &params, std::string_view name);
bool hasParam(const SipParams &params, std::string_view name);
void setParam(SipParams &params, std::string_view name, std::string_view value);

bool equalsNoCase(std::string_view a, std::string_view b);
std::string toLower(std::string_view text);
std::string_view trim(std::string_view text);

// Percent-decoding; nullopt on a malformed escape ("%4", "%zz").
std::optional<std::string> sipUnescape(std::string_view text);
// Percent-encodes every byte that is not allowed unescaped in the user part of a SIP URI.
std::string sipEscapeUser(std::string_view text);
// Percent-encodes for a URI header value (e.g. Replaces in a Refer-To).
std::string sipEscapeHeaderValue(std::string_view text);

// A URI as it appears in a request line or in angle brackets. sip: and sips: URIs are split into
// their parts; other schemes keep their text after the colon in `opaque`.
struct SipUri {
    std::string scheme;   // lower case: "sip", "sips", "tel", ...
    std::string user;     // as written (escaped)
    std::string password; // as written
    bool hasPassword = false;
    std::string host; // IPv6 references keep their brackets
    int port = 0;     // 0: none given
    SipParams params;
    SipParams headers;  // after '?', values as written (escaped)
    std::string opaque; // everything after "scheme:" for non-SIP schemes

    bool isSip() const { return scheme == "sip" || scheme == "sips"; }
    std::string userDecoded() const; // unescaped user part (the user as written when malformed)
    std::string hostPort() const;
    std::string toString() const;

    static std::optional<SipUri> parse(std::string_view text);
};

// A value of From, To, Contact, Route, Record-Route, Refer-To...: optional display name,
// the URI, and the header's own parameters (tag, expires, ...).
struct SipNameAddr {
    std::string displayName; // unquoted, unescaped
    SipUri uri;
    SipParams params;
    bool wildcard = false; // "Contact: *"

    std::string tag() const;
    std::string toString() const;

    static std::optional<SipNameAddr> parse(std::string_view text);
};

// Splits a header value at top-level commas (not inside quotes or angle brackets).
std::vector<std::string_view> splitHeaderList(std::string_view value);

// Characters of a SIP token (method, header name, parameter name).
bool isSipTokenChar(char c);
// Writes ";name=value;flag" for each parameter.
void appendSipParams(std::string &out, const SipParams &params);

// Parses ";name=value;flag" parameter lists (value may be quoted). Returns false on bad syntax.
bool parseParams(std::string_view text, SipParams &out);

} // namespace merrow::sip
