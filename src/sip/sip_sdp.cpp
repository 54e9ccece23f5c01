/*
 * Parses SDP text into session lines and media sections, writes it back, and adapts descriptions
 * exchanged with the far end. Lines without a meaning here are kept in order as type and value, so
 * they survive parsing and writing. Lookups take a section's own attribute first and the session's
 * as the default. On top of this, forMediaEngine() completes a remote description,
 * unusableReason() tells why one cannot be used, answerTo() shapes our description to an offer,
 * and settleDescription() and useDefaultCandidates() change a description in place.
 */
#include "sip/sip_sdp.h"

#include "sip/sip_uri.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace merrow::sip {

namespace {

// Splits "name:value" of an attribute line; a flag has no value.
std::pair<std::string_view, std::string_view> splitAttribute(std::string_view value)
{
    // Only the first colon separates, so the colons inside a fingerprint stay in its value. Both
    // views point into the argument and live no longer than its text.
    const auto colon = value.find(':');
    if (colon == std::string_view::npos)
        return {value, {}};
    return {value.substr(0, colon), value.substr(colon + 1)};
}

// The first match wins. A flag gives an empty string, an absent attribute nullopt, so callers can
// tell the two apart.
std::optional<std::string> findAttribute(const std::vector<SdpLine> &lines, std::string_view name)
{
    for (const auto &line : lines) {
        if (line.type != 'a')
            continue;
        auto [n, v] = splitAttribute(line.value);
        if (n == name)
            return std::string(v);
    }
    return std::nullopt;
}

bool isDirection(std::string_view value)
{
    return value == "sendrecv" || value == "sendonly" || value == "recvonly" || value == "inactive";
}

// The whole line has to be the direction word; the first one found decides.
std::optional<SdpDirection> directionIn(const std::vector<SdpLine> &lines)
{
    for (const auto &line : lines) {
        if (line.type != 'a')
            continue;
        if (line.value == "sendrecv")
            return SdpDirection::sendrecv;
        if (line.value == "sendonly")
            return SdpDirection::sendonly;
        if (line.value == "recvonly")
            return SdpDirection::recvonly;
        if (line.value == "inactive")
            return SdpDirection::inactive;
    }
    return std::nullopt;
}

// Runs of blanks give no empty words, so the positions callers index by stay stable. The views
// point into `text`, which has to outlive them.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool isPort(std::string_view port)
{
    // "9" or "49170/2"
    const auto slash = port.find('/');
    // Without a slash the search gives npos and the whole text is taken. Length and digits are all
    // that is tested, so the port 0 of a refused section passes.
    std::string_view main = port.substr(0, slash);
    if (main.empty() || main.size() > 5)
        return false;
    return std::all_of(main.begin(), main.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string_view toString(SdpDirection direction)
{
    switch (direction) {
    case SdpDirection::sendrecv:
        return "sendrecv";
    case SdpDirection::sendonly:
        return "sendonly";
    case SdpDirection::recvonly:
        return "recvonly";
    case SdpDirection::inactive:
        return "inactive";
    }
    return "sendrecv";
}

// The same direction seen from the other end; sendrecv and inactive read alike from both sides.
SdpDirection reversed(SdpDirection direction)
{
    if (direction == SdpDirection::sendonly)
        return SdpDirection::recvonly;
    if (direction == SdpDirection::recvonly)
        return SdpDirection::sendonly;
    return direction;
}

std::optional<std::string> SdpMedia::attribute(std::string_view name) const
{
    return findAttribute(lines, name);
}

std::vector<std::string> SdpMedia::attributes(std::string_view name) const
{
    std::vector<std::string> out;
    for (const auto &line : lines) {
        if (line.type != 'a')
            continue;
        auto [n, v] = splitAttribute(line.value);
        if (n == name)
            out.emplace_back(v);
    }
    return out;
}

// Removes every attribute of that name whatever its value; lines of other types stay.
void SdpMedia::removeAttribute(std::string_view name)
{
    std::erase_if(lines,
                  [&](const SdpLine &line) { return line.type == 'a' && splitAttribute(line.value).first == name; });
}

// An empty value writes a flag without a colon, which is how setDirection() adds a bare
// "sendonly".
void SdpMedia::addAttribute(std::string_view name, std::string_view value)
{
    std::string text(name);
    if (!value.empty())
        text += ":" + std::string(value);
    lines.push_back({'a', std::move(text)});
}

// For payload type 111, "111 opus/48000/2" gives "opus". A payload type without an rtpmap line, as
// static ones may be, gives an empty string.
std::string SdpMedia::codecName(std::string_view payloadType) const
{
    for (const auto &map : attributes("rtpmap")) {
        std::string_view text = map;
        const auto space = text.find(' ');
        if (space == std::string_view::npos || text.substr(0, space) != payloadType)
            continue;
        std::string_view encoding = trim(text.substr(space + 1));
        return std::string(encoding.substr(0, encoding.find('/')));
    }
    return {};
}

// Goes by the formats of the m= line, so an rtpmap line whose payload type is not offered there
// does not count. The name is compared without regard to case.
bool SdpMedia::hasCodec(std::string_view name) const
{
    return std::any_of(formats.begin(), formats.end(),
                       [&](const std::string &pt) { return equalsNoCase(codecName(pt), name); });
}

// Strict about structure and lenient about line ends: lines may end in CRLF or a bare LF and empty
// ones are skipped, but one malformed line, or a first line other than v=0, discards the whole
// description.
std::optional<SdpSession> SdpSession::parse(std::string_view text)
{
    SdpSession sdp;
    bool sawVersion = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.size() < 2 || line[1] != '='
            || !((line[0] >= 'a' && line[0] <= 'z') || (line[0] >= 'A' && line[0] <= 'Z')))
            return std::nullopt;
        const char type = line[0];
        std::string_view value = line.substr(2);
        if (type == 'v') {
            if (sawVersion || !sdp.m_media.empty() || trim(value) != "0")
                return std::nullopt;
            sawVersion = true;
        }
        if (!sawVersion)
            return std::nullopt;
        if (type == 'm') {
            auto parts = words(value);
            // Type, port and protocol are required, formats are not: "audio 9 UDP/TLS/RTP/SAVPF
            // 111 0" gives the formats 111 and 0, and a line ending after the protocol gives none.
            if (parts.size() < 3 || !isPort(parts[1]))
                return std::nullopt;
            SdpMedia media;
            media.type = std::string(parts[0]);
            media.port = std::string(parts[1]);
            media.proto = std::string(parts[2]);
            for (std::size_t i = 3; i < parts.size(); ++i)
                media.formats.emplace_back(parts[i]);
            sdp.m_media.push_back(std::move(media));
            continue;
        }
        SdpLine entry{type, std::string(value)};
        // Once an m= line was seen, every line up to the next one belongs to that section. The m=
        // line itself is not stored among them, as toString() rebuilds it from the fields.
        if (sdp.m_media.empty())
            sdp.m_session.push_back(std::move(entry));
        else
            sdp.m_media.back().lines.push_back(std::move(entry));
    }
    if (!sawVersion)
        return std::nullopt;
    return sdp;
}

// Building m= from the fields is what makes a changed port or format list take effect. Lines are
// ended with CRLF even if the parsed text had bare LFs.
std::string SdpSession::toString() const
{
    std::string out;
    auto put = [&](char type, std::string_view value) {
        out += type;
        out += '=';
        out += value;
        out += "\r\n";
    };
    for (const auto &line : m_session)
        put(line.type, line.value);
    for (const auto &media : m_media) {
        std::string m = media.type + " " + media.port + " " + media.proto;
        for (const auto &format : media.formats)
            m += " " + format;
        put('m', m);
        for (const auto &line : media.lines)
            put(line.type, line.value);
    }
    return out;
}

// The first audio section that is not rejected, or null. The pointer goes into the vector of
// sections, so adding or removing sections may invalidate it.
SdpMedia *SdpSession::audio()
{
    for (auto &media : m_media)
        if (media.type == "audio" && !media.isRejected())
            return &media;
    return nullptr;
}

const SdpMedia *SdpSession::audio() const
{
    // The cast only shares the search; the other overload changes nothing.
    return const_cast<SdpSession *>(this)->audio();
}

// The second word of the o= line: "- 4611 2 IN IP4 host" gives "4611" here and "2" from
// originVersion(). A missing or short line gives an empty string.
std::string SdpSession::originSessionId() const
{
    for (const auto &line : m_session) {
        if (line.type != 'o')
            continue;
        auto parts = words(line.value);
        return parts.size() >= 2 ? std::string(parts[1]) : std::string();
    }
    return {};
}

std::string SdpSession::originVersion() const
{
    for (const auto &line : m_session) {
        if (line.type != 'o')
            continue;
        auto parts = words(line.value);
        return parts.size() >= 3 ? std::string(parts[2]) : std::string();
    }
    return {};
}

void SdpSession::bumpVersion()
{
    const std::string current = originVersion();
    std::uint64_t version = 0;
    auto [ptr, ec] = std::from_chars(current.data(), current.data() + current.size(), version);
    // The whole word must be a number. Anything else, a missing version included, counts as 0 and
    // is followed by 1.
    if (ec != std::errc() || ptr != current.data() + current.size())
        version = 0;
    setVersion(version + 1);
}

// Replaces the third word of the first o= line and joins the words again with single blanks. A
// line with fewer than three words, or a session without o=, is left as it is.
void SdpSession::setVersion(std::uint64_t version)
{
    for (auto &line : m_session) {
        if (line.type != 'o')
            continue;
        auto parts = words(line.value);
        if (parts.size() < 3)
            return;
        std::string value;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i)
                value += ' ';
            value += i == 2 ? std::to_string(version) : std::string(parts[i]);
        }
        line.value = std::move(value);
        return;
    }
}

std::optional<std::string> SdpSession::sessionAttribute(std::string_view name) const
{
    return findAttribute(m_session, name);
}

// The section's own direction goes before the session's, and sendrecv is the SDP default when
// neither has one.
SdpDirection SdpSession::direction(const SdpMedia &media) const
{
    if (auto own = directionIn(media.lines))
        return *own;
    return directionIn(m_session).value_or(SdpDirection::sendrecv);
}

// Leaves exactly one direction line in the section, and none at session level that could
// contradict it.
void SdpSession::setDirection(SdpMedia &media, SdpDirection direction)
{
    auto isDir = [](const SdpLine &line) { return line.type == 'a' && isDirection(line.value); };
    std::erase_if(m_session, isDir);
    // Keep the attribute where it was, when there was one.
    for (auto &line : media.lines) {
        if (isDir(line)) {
            line.value = std::string(sip::toString(direction));
            // `line` is the first direction line, so the erase does not move it and comparing
            // addresses stays valid. The loop has to end here, as its iterators do not survive the
            // erase.
            std::erase_if(media.lines, [&](const SdpLine &other) { return &other != &line && isDir(other); });
            return;
        }
    }
    media.addAttribute(sip::toString(direction));
}

// A section's own fingerprint goes before the session's; an empty string means that neither has
// one. iceUfrag() and setup() follow the same rule.
std::string SdpSession::fingerprint(const SdpMedia &media) const
{
    if (auto own = media.attribute("fingerprint"))
        return *own;
    return sessionAttribute("fingerprint").value_or(std::string());
}

std::string SdpSession::iceUfrag(const SdpMedia &media) const
{
    if (auto own = media.attribute("ice-ufrag"))
        return *own;
    return sessionAttribute("ice-ufrag").value_or(std::string());
}

std::string SdpSession::setup(const SdpMedia &media) const
{
    if (auto own = media.attribute("setup"))
        return *own;
    return sessionAttribute("setup").value_or(std::string());
}

// We send only if we want to and the far end receives, and the other way round. An offered
// sendonly with sendrecv wanted gives recvonly; recvonly on both sides gives inactive.
SdpDirection answerDirection(SdpDirection offered, SdpDirection wanted)
{
    auto sends = [](SdpDirection d) { return d == SdpDirection::sendrecv || d == SdpDirection::sendonly; };
    auto receives = [](SdpDirection d) { return d == SdpDirection::sendrecv || d == SdpDirection::recvonly; };
    const bool send = sends(wanted) && receives(offered);
    const bool receive = receives(wanted) && sends(offered);
    if (send && receive)
        return SdpDirection::sendrecv;
    if (send)
        return SdpDirection::sendonly;
    return receive ? SdpDirection::recvonly : SdpDirection::inactive;
}

namespace {

bool isGroup(const SdpLine &line)
{
    return line.type == 'a' && splitAttribute(line.value).first == "group";
}

} // namespace

// Makes each section that is not rejected complete in itself: direction, ICE and DTLS attributes
// move down from the session level, and a missing mid is filled in. `remote` is the function's own
// copy; `ourOffer` may be null.
SdpSession forMediaEngine(SdpSession remote, const SdpSession *ourOffer)
{
    static constexpr std::string_view kPerSection[] = {"ice-ufrag", "ice-pwd", "ice-options", "fingerprint", "setup"};
    auto movesDown = [](const SdpLine &line) {
        if (line.type != 'a')
            return false;
        const auto name = splitAttribute(line.value).first;
        return isDirection(line.value)
            || std::find(std::begin(kPerSection), std::end(kPerSection), name) != std::end(kPerSection);
    };
    // Copied out first, since the erase below removes them from the session before the sections
    // are visited.
    std::vector<SdpLine> sessionLevel;
    for (const auto &line : remote.sessionLines())
        if (movesDown(line))
            sessionLevel.push_back(line);
    std::erase_if(remote.sessionLines(), movesDown);

    // Collected from all sections before any is invented, so that a new mid cannot clash with one
    // further down.
    std::set<std::string> mids;
    for (const auto &media : remote.media())
        if (auto mid = media.attribute("mid"))
            mids.insert(*mid);
    for (std::size_t i = 0; i < remote.media().size(); ++i) {
        SdpMedia &media = remote.media()[i];
        if (media.isRejected())
            continue;
        const bool hasDirection = directionIn(media.lines).has_value();
        for (const auto &line : sessionLevel) {
            const auto name = splitAttribute(line.value).first;
            // Directions are compared as a kind, not by name: a section with "sendonly" must not
            // also get the session's "recvonly", though the names differ.
            const bool own = isDirection(line.value) ? hasDirection : findAttribute(media.lines, name).has_value();
            if (!own)
                media.lines.push_back(line);
        }
        if (media.attribute("mid"))
            continue;
        std::optional<std::string> mid;
        // The sections of an answer stand in the order of the offer, so the one at the same index
        // tells which mid was meant.
        if (ourOffer && i < ourOffer->media().size())
            mid = ourOffer->media()[i].attribute("mid");
        // Without a free mid from our offer, numbers are tried from the section's index upwards:
        // section 1 gets "1", or "2" if "1" is taken.
        if (!mid || mids.contains(*mid)) {
            std::size_t n = i;
            do
                mid = std::to_string(n++);
            while (mids.contains(*mid));
        }
        mids.insert(*mid);
        media.addAttribute("mid", *mid);
    }
    return remote;
}

// Names the first thing lacking; an empty string means the description can be used.
std::string unusableReason(const SdpSession &remote)
{
    const SdpMedia *audio = remote.audio();
    if (!audio)
        return "no audio";
    if (!audio->hasCodec("opus"))
        return "no Opus";
    if (remote.fingerprint(*audio).empty())
        return "no DTLS fingerprint";
    // The password is read from the section alone, which is where forMediaEngine() puts one given
    // at session level.
    if (remote.iceUfrag(*audio).empty() || audio->attribute("ice-pwd").value_or(std::string()).empty())
        return "no ICE credentials";
    return {};
}

// Gives one section for each of the offer, in the same order, as SDP answers require: the chosen
// audio section is filled from `ours`, the others are refused. Without a usable audio section on
// both sides there is no answer.
std::optional<SdpSession> answerTo(const SdpSession &offer, const SdpSession &ours, SdpDirection wanted)
{
    const SdpMedia *offered = offer.audio();
    const SdpMedia *audio = ours.audio();
    if (!offered || !audio)
        return std::nullopt;
    SdpSession answer;
    answer.sessionLines() = ours.sessionLines();
    const auto offeredMid = offered->attribute("mid");
    // Lines keep their places: only values change, or lines go.
    auto setOrDrop = [](std::vector<SdpLine> &lines, auto matches, std::optional<std::string> value) {
        // The first match takes the value and further matches go. Without a value all matches go;
        // without a match the value is appended.
        bool set = false;
        std::erase_if(lines, [&](SdpLine &line) {
            if (!matches(line))
                return false;
            if (set || !value)
                return true;
            line.value = *value;
            set = true;
            return false;
        });
        if (!set && value)
            lines.push_back({'a', *value});
    };
    const bool offerGroups = std::any_of(offer.sessionLines().begin(), offer.sessionLines().end(), isGroup);
    // Grouping is answered only when it was offered, and names the accepted audio alone:
    // "group:BUNDLE 0 1" with audio as 0 becomes "group:BUNDLE 0".
    setOrDrop(answer.sessionLines(), isGroup,
              offerGroups && offeredMid ? std::optional("group:BUNDLE " + *offeredMid) : std::nullopt);
    for (const SdpMedia &media : offer.media()) {
        // Compared by address, as `offered` points into this same vector; a second audio section
        // is therefore refused too.
        if (&media != offered) {
            SdpMedia refused;
            refused.type = media.type;
            // Port 0 refuses the section. It still has to be present with its type, protocol and
            // formats, or later sections would answer the wrong ones.
            refused.port = "0";
            refused.proto = media.proto;
            refused.formats = media.formats;
            if (auto mid = media.attribute("mid"))
                refused.addAttribute("mid", *mid);
            answer.media().push_back(std::move(refused));
            continue;
        }
        // A copy, so `ours` stays unchanged. Its mid is replaced by the offered one, because the
        // offerer finds its sections by that.
        SdpMedia ourAudio = *audio;
        setOrDrop(
            ourAudio.lines,
            [](const SdpLine &line) { return line.type == 'a' && splitAttribute(line.value).first == "mid"; },
            offeredMid ? std::optional("mid:" + *offeredMid) : std::nullopt);
        answer.media().push_back(std::move(ourAudio));
        // Done after the push_back, on the section now held by the answer. The offered direction
        // is read through the session default, so it counts even when given only there.
        answer.setDirection(answer.media().back(), answerDirection(offer.direction(media), wanted));
    }
    return answer;
}

// Drops rtcp-mux-only from every section and fixes the DTLS role in those not rejected. An empty
// `setup` leaves the setup lines alone.
void settleDescription(SdpSession &ours, std::string_view setup)
{
    auto isSetup = [](const SdpLine &line) { return line.type == 'a' && splitAttribute(line.value).first == "setup"; };
    // The session-level role goes because each accepted section gets its own below.
    if (!setup.empty())
        std::erase_if(ours.sessionLines(), isSetup);
    for (auto &media : ours.media()) {
        media.removeAttribute("rtcp-mux-only");
        if (setup.empty() || media.isRejected())
            continue;
        auto line = std::find_if(media.lines.begin(), media.lines.end(), isSetup);
        if (line != media.lines.end())
            line->value = "setup:" + std::string(setup);
        else
            media.addAttribute("setup", setup);
    }
}

std::string ourSetupAgainst(std::string_view theirSetup)
{
    // Without the attribute the far end is active (the default of an answer).
    if (theirSetup.empty() || theirSetup == "active")
        return "passive";
    // Any other value, such as actpass, settles no role and gives an empty string, which
    // settleDescription() takes as nothing to change.
    if (theirSetup == "passive")
        return "active";
    return {};
}

namespace {

struct Candidate {
    std::string address;
    std::string port;
    // Preference by type; candidates of rank 0 are dropped in defaultCandidateOf().
    int rank = 0;
    std::uint64_t priority = 0;
};

// "foundation component transport priority address port typ type ...", UDP and component 1 only.
std::optional<Candidate> defaultCandidateOf(std::string_view value)
{
    // Eight words reach just as far as the type: in "1 1 udp 2122 host 5000 typ relay" the address
    // is word 4, the port word 5 and the type word 7, counted from 0.
    auto parts = words(value);
    if (parts.size() < 8 || parts[1] != "1" || !equalsNoCase(parts[2], "udp") || parts[6] != "typ")
        return std::nullopt;
    Candidate candidate;
    candidate.address = std::string(parts[4]);
    candidate.port = std::string(parts[5]);
    // isPort() lets "49170/2" through for m= lines, but a candidate has a single port. Names
    // ending in .local are mDNS names, which do not resolve outside the local network.
    if (!isPort(candidate.port) || candidate.port.find('/') != std::string::npos
        || candidate.address.ends_with(".local"))
        return std::nullopt;
    const std::string_view type = parts[7];
    // A relay address can be reached from outside the local network, which a host address often
    // cannot. Other types, prflx among them, are not used.
    candidate.rank = type == "relay" ? 3 : type == "srflx" ? 2 : type == "host" ? 1 : 0;
    if (candidate.rank == 0)
        return std::nullopt;
    // If no number can be read the priority stays 0, and the candidate loses to others of its rank
    // with a higher one.
    std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), candidate.priority);
    return candidate;
}

} // namespace

// Writes the best candidate of each section into its port, c= line and rtcp attribute, the places
// a far end without ICE reads. Rejected sections and those without a suitable candidate stay as
// they are.
void useDefaultCandidates(SdpSession &sdp)
{
    for (auto &media : sdp.media()) {
        if (media.isRejected())
            continue;
        std::optional<Candidate> best;
        for (const auto &value : media.attributes("candidate")) {
            auto candidate = defaultCandidateOf(value);
            // The rank decides first and the priority only within a rank: a relay of priority 10
            // beats a host of priority 2000. On a full tie the earlier candidate stays.
            if (candidate
                && (!best || std::pair(candidate->rank, candidate->priority) > std::pair(best->rank, best->priority)))
                best = std::move(candidate);
        }
        if (!best)
            continue;
        // A colon occurs in IPv6 addresses and not in IPv4 ones, so it tells the address type.
        const std::string address =
            (best->address.find(':') != std::string::npos ? "IN IP6 " : "IN IP4 ") + best->address;
        media.port = best->port;
        auto connection =
            std::find_if(media.lines.begin(), media.lines.end(), [](const SdpLine &line) { return line.type == 'c'; });
        // An existing c= line is changed in place. A new one goes to the front, or to second place
        // behind a leading i= line, since SDP wants i= before c= and both before the attributes.
        if (connection != media.lines.end())
            connection->value = address;
        else
            media.lines.insert(media.lines.begin() + (!media.lines.empty() && media.lines.front().type == 'i'),
                               {'c', address});
        // Only an rtcp line that is already there is rewritten, with the same port as the media,
        // so that it does not keep naming the old address.
        for (auto &line : media.lines)
            if (line.type == 'a' && splitAttribute(line.value).first == "rtcp")
                line.value = "rtcp:" + best->port + " " + address;
    }
}

} // namespace merrow::sip
