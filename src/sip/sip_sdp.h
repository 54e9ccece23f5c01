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

    // "a=setup" of a section, falling back to the session level; "" when absent.
    std::string setup(const SdpMedia &media) const;

private:
    std::optional<std::string> sessionAttribute(std::string_view name) const;
    std::vector<SdpLine> m_session;
    std::vector<SdpMedia> m_media;
};

// ---- offer/answer with user agents that are not browsers ----

// The direction we answer `offered` with when we would like `wanted` (sendrecv, or sendonly while we
// hold): we send only what the offerer receives, and receive only what it sends.
SdpDirection answerDirection(SdpDirection offered, SdpDirection wanted);

// A remote description in the form our media engine reads. Plain SIP phones need not write "a=mid"
// (it belongs to grouping) and may give ICE and DTLS attributes for the whole session: every section
// that is not rejected gets a mid (the one of the same section of `ourOffer` when the description
// answers it, else its position) and its own copy of the session-level ICE, DTLS and direction
// attributes, which then leave the session level.
SdpSession forMediaEngine(SdpSession remote, const SdpSession *ourOffer);

// Why our media engine can't take a remote description (already through forMediaEngine), in a few
// words; empty when it can: it needs an audio section with Opus, a DTLS fingerprint and ICE
// credentials.
std::string unusableReason(const SdpSession &remote);

// Our answer to `offer` made from `ours` (our current description, or the media engine's answer to
// the normalised offer): one section per offered section, in the offer's order, our audio in place of
// the offered audio and every other section refused; the offer's mid (none when it gave none); a
// BUNDLE group only when the offer had one; the direction answered from the offered one. Nullopt
// when either has no audio.
std::optional<SdpSession> answerTo(const SdpSession &offer, const SdpSession &ours, SdpDirection wanted);

// Our description once the DTLS roles are settled: "a=setup" says the role we have (active or
// passive), and "a=rtcp-mux-only", which only an initial offer carries, is gone.
void settleDescription(SdpSession &ours, std::string_view setup);

// The DTLS role we take when the far end's description says `theirSetup` ("" when it says none):
// the other side of theirs; "" for actpass or anything unusable (we choose in our answer then).
std::string ourSetupAgainst(std::string_view theirSetup);

// Without trickle ICE the "m=" port and "c=" address carry the default candidate (a relayed one, else
// a reflexive one, else a host one; UDP, component 1) rather than the "9" and "0.0.0.0"
// placeholders; "a=rtcp" follows (RTCP is multiplexed). Sections without candidates stay as they are.
void useDefaultCandidates(SdpSession &sdp);

} // namespace merrow::sip
