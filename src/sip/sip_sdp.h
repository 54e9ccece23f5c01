#pragma once

// Session descriptions (RFC 4566) as offer/answer needs them: read, change a few things, write back.
// Plain C++ (no Qt) so the parser also builds for fuzzing. Lines we do not interpret are kept as
// they stand and in their order, so what browsers, gateways and our media engine write survives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merrow::sip {

// One "x=value" line.
struct SdpLine {
    char type = 'a';
    std::string value;
};

enum class SdpDirection { sendrecv, sendonly, recvonly, inactive };

std::string_view toString(SdpDirection direction);
// The direction the other side answers with: sendonly <-> recvonly.
SdpDirection reversed(SdpDirection direction);

// One "m=" section.
struct SdpMedia {
    std::string type;                 // "audio", "video", "application"...
    std::string port;                 // as written ("9", "49170/2")
    std::string proto;                // "UDP/TLS/RTP/SAVPF"
    std::vector<std::string> formats; // payload types, in order of preference
    std::vector<SdpLine> lines;       // the section's other lines, in order

    bool isRejected() const { return port == "0"; }
    // First value of "a=name:value" ("" for a flag "a=name"); nullopt when absent.
    std::optional<std::string> attribute(std::string_view name) const;
    std::vector<std::string> attributes(std::string_view name) const;
    void removeAttribute(std::string_view name);
    void addAttribute(std::string_view name, std::string_view value = {});
    // Codec name of a payload type from its rtpmap ("opus/48000/2" gives "opus"), "" when unknown.
    std::string codecName(std::string_view payloadType) const;
    bool hasCodec(std::string_view name) const; // case-insensitive
};

class SdpSession {
public:
    // Nullopt for text that is not a session description (no "v=" line, a line that is not
    // "x=value", a malformed "m=" line). Accepts LF or CRLF line ends and blank lines.
    static std::optional<SdpSession> parse(std::string_view text);
    // With CRLF line ends.
    std::string toString() const;

    std::vector<SdpLine> &sessionLines() { return m_session; }
    const std::vector<SdpLine> &sessionLines() const { return m_session; }
    std::vector<SdpMedia> &media() { return m_media; }
    const std::vector<SdpMedia> &media() const { return m_media; }

    // The first audio section that is not rejected (port 0), or null.
    SdpMedia *audio();
    const SdpMedia *audio() const;

    // "o=" fields; empty when there is no origin line.
    std::string originSessionId() const;
    std::string originVersion() const;
    // Adds one to the origin's session version (every changed description sent in a dialog).
    void bumpVersion();
    // Sets the session version (a new description keeps counting from what was sent before).
    void setVersion(std::uint64_t version);

    // Direction of a section: its own attribute, else the session's, else sendrecv.
    SdpDirection direction(const SdpMedia &media) const;
    // Sets the section's direction (and drops a session-level one, which would contradict it).
    void setDirection(SdpMedia &media, SdpDirection direction);

    // "a=fingerprint" and "a=ice-ufrag" of a section, falling back to the session level.
    std::string fingerprint(const SdpMedia &media) const;
    std::string iceUfrag(const SdpMedia &media) const;
    std::vector<std::string> candidates(const SdpMedia &media) const { return media.attributes("candidate"); }

private:
    std::optional<std::string> sessionAttribute(std::string_view name) const;
    std::vector<SdpLine> m_session;
    std::vector<SdpMedia> m_media;
};

} // namespace merrow::sip
