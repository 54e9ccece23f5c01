/*
 * Checks how session descriptions are parsed, edited and written back, how they are adapted for
 * the media engine, and how an answer's direction, its DTLS role and the default candidate are
 * chosen. Descriptions go in as text through SdpSession::parse, are changed in place or passed to
 * forMediaEngine, and are compared again as text or through the accessors. Where whole texts are
 * compared, the order of the lines is part of what is checked. Many tests are tables of cases
 * whose loops print the input or a name, so that a failure points to its row.
 */
#include "sip/sip_sdp.h"

#include "fake_media.h"

#include <gtest/gtest.h>

using namespace merrow::sip;

namespace {

// The number passed in comes back as the origin's session id and, after "uf", as the ICE user
// fragment, which is what the first test looks for.
std::string webrtcOffer()
{
    return merrow::test::cannedSdp(QStringLiteral("4611731400430051336")).toStdString();
}

} // namespace

TEST(SipSdp, ReadsAndWritesWhatWebrtcWritesUnchanged)
{
    const std::string text = webrtcOffer();
    auto sdp = SdpSession::parse(text);
    ASSERT_TRUE(sdp);
    // Compares the whole text, so a reordered line, a changed line ending or a lost attribute
    // fails here.
    EXPECT_EQ(sdp->toString(), text);
    const SdpMedia *audio = sdp->audio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->formats, (std::vector<std::string>{"111", "101"}));
    EXPECT_EQ(audio->proto, "UDP/TLS/RTP/SAVPF");
    EXPECT_TRUE(audio->hasCodec("opus"));
    EXPECT_TRUE(audio->hasCodec("telephone-event"));
    // codecName keeps the spelling of the description, while hasCodec above found the same codec
    // by its lower-case name. Codec names are therefore matched without regard to case.
    EXPECT_EQ(audio->codecName("101"), "TELEPHONE-EVENT");
    EXPECT_EQ(sdp->candidates(*audio).size(), 1u);
    EXPECT_EQ(sdp->iceUfrag(*audio), "uf4611731400430051336");
    EXPECT_TRUE(sdp->fingerprint(*audio).starts_with("sha-256 2C:4F"));
    EXPECT_EQ(sdp->originSessionId(), "4611731400430051336");
    EXPECT_EQ(sdp->direction(*audio), SdpDirection::sendrecv);
}

TEST(SipSdp, HoldEditsTheDirectionAndBumpsTheOriginVersion)
{
    auto sdp = SdpSession::parse(webrtcOffer());
    ASSERT_TRUE(sdp);
    sdp->setDirection(*sdp->audio(), SdpDirection::sendonly);
    sdp->bumpVersion();
    const std::string out = sdp->toString();
    // The session id stays and the number after it, the version, is raised. A peer tells a changed
    // description of the same session by that number.
    EXPECT_NE(out.find("o=- 4611731400430051336 3 IN IP4 127.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(out.find("a=sendonly\r\n"), std::string::npos);
    // A leftover "a=sendrecv" would contradict the new direction.
    EXPECT_EQ(out.find("a=sendrecv"), std::string::npos);
    // Re-read: one direction attribute, where the old one stood.
    auto again = SdpSession::parse(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->direction(*again->audio()), SdpDirection::sendonly);
    EXPECT_EQ(again->originVersion(), "3");
    EXPECT_EQ(reversed(SdpDirection::sendonly), SdpDirection::recvonly);
}

TEST(SipSdp, ToleratesBareLineFeedsBlankLinesAndSessionLevelAttributes)
{
    // Besides the bare line feeds, the blank line after "o=" and the unknown "x=" line must be
    // passed over. Direction and fingerprint stand before the first "m=", so they apply to the
    // whole session.
    const std::string text = "v=0\no=gw 1 1 IN IP4 192.0.2.1\n\ns=call\nc=IN IP4 192.0.2.1\nt=0 0\na=inactive\n"
                             "a=fingerprint:sha-1 AB:CD\nm=video 0 RTP/AVP 96\nm=audio 49170 RTP/AVP 0 8\nx=vendor\n";
    auto sdp = SdpSession::parse(text);
    ASSERT_TRUE(sdp);
    ASSERT_EQ(sdp->media().size(), 2u);
    // Port 0 marks a refused section. It still counts as a section, which keeps the positions of
    // the others.
    EXPECT_TRUE(sdp->media()[0].isRejected());
    const SdpMedia *audio = sdp->audio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->type, "audio");
    // The section has no direction of its own, so the session-level one applies. The fingerprint
    // below is found the same way.
    EXPECT_EQ(sdp->direction(*audio), SdpDirection::inactive);
    EXPECT_EQ(sdp->fingerprint(*audio), "sha-1 AB:CD");
    // Payload type 0 has no rtpmap line here, and the lookup does not fill in a name from the
    // static payload types.
    EXPECT_EQ(audio->codecName("0"), "");
    // Setting a section's direction drops the contradicting session-level one.
    sdp->setDirection(*sdp->audio(), SdpDirection::sendrecv);
    EXPECT_EQ(sdp->direction(*sdp->audio()), SdpDirection::sendrecv);
    EXPECT_EQ(sdp->toString().find("a=inactive"), std::string::npos);
}

TEST(SipSdp, RefusesWhatIsNotASessionDescription)
{
    // In turn: no lines at all, no "x=" form, "v=" not first, a version other than 0, a line
    // without "=", an "m=" line with too few fields, a port that is not a number, a missing type
    // letter, and a second "v=".
    for (const char *text :
         {"", "hello", "o=- 1 1 IN IP4 1.2.3.4\r\nv=0\r\n", "v=1\r\n", "v=0\r\nbroken line\r\n", "v=0\r\nm=audio\r\n",
          "v=0\r\nm=audio port RTP/AVP 0\r\n", "v=0\r\n=x\r\n", "v=0\r\nv=0\r\n"}) {
        EXPECT_FALSE(SdpSession::parse(text)) << text;
    }
    // Parsing succeeds, but the only audio section has port 0. audio() gives null then, so callers
    // must check before using it.
    auto noAudio = SdpSession::parse("v=0\r\nm=video 9 RTP/AVP 96\r\nm=audio 0 RTP/AVP 0\r\n");
    ASSERT_TRUE(noAudio);
    EXPECT_EQ(noAudio->audio(), nullptr);
}

namespace {

// Joins lines with CRLF, the way toString() writes them.
std::string sdpText(std::initializer_list<const char *> lines)
{
    std::string out;
    for (const char *line : lines)
        out += std::string(line) + "\r\n";
    return out;
}

// The ICE, DTLS and direction attributes all stand before "m=" and there is no mid, so each of
// them has to be moved or added. Later cases cut exact pieces out of this text, so changed wording
// here must be changed there too.
const std::string kPhoneOffer = sdpText({
    "v=0",
    "o=- 1 2 IN IP4 127.0.0.2",
    "s=-",
    "c=IN IP4 127.0.0.2",
    "t=0 0",
    "a=ice-ufrag:pU",
    "a=ice-pwd:pPwdPwdPwdPwdPwdPwdPwd",
    "a=fingerprint:sha-256 AA:BB",
    "a=setup:actpass",
    "a=sendonly",
    "m=audio 40000 UDP/TLS/RTP/SAVPF 96 101",
    "a=rtpmap:96 opus/48000/2",
    "a=rtpmap:101 telephone-event/48000",
    "a=rtcp-mux",
    "a=candidate:1 1 UDP 2113937151 127.0.0.2 40000 typ host",
});

} // namespace

// What a plain SIP phone writes is put in the form our media engine reads: session-level ICE, DTLS
// and direction attributes move into each section that has none of its own, and every section in use
// gets a mid (our offer's, when the description answers it).
TEST(SipSdpForMediaEngine, MovesSessionAttributesDownAndAddsMids)
{
    auto ourOffer = SdpSession::parse(merrow::test::cannedSdp(QStringLiteral("7")).toStdString());
    ASSERT_TRUE(ourOffer);
    // Moved attributes go after the section's own lines in their session order, and an added mid
    // comes last. In the third case the first audio section keeps CC:DD and recvonly and gets mid
    // 2, because a later section already uses 1. That later section has neither attribute, so it
    // takes AA:BB and inactive from the session.
    const struct {
        const char *name;
        std::string input;
        bool answersOurOffer;
        std::string expected;
    } cases[] = {
        {"a phone's offer", kPhoneOffer, false,
         sdpText({"v=0", "o=- 1 2 IN IP4 127.0.0.2", "s=-", "c=IN IP4 127.0.0.2", "t=0 0",
                  "m=audio 40000 UDP/TLS/RTP/SAVPF 96 101", "a=rtpmap:96 opus/48000/2",
                  "a=rtpmap:101 telephone-event/48000", "a=rtcp-mux",
                  "a=candidate:1 1 UDP 2113937151 127.0.0.2 40000 typ host", "a=ice-ufrag:pU",
                  "a=ice-pwd:pPwdPwdPwdPwdPwdPwdPwd", "a=fingerprint:sha-256 AA:BB", "a=setup:actpass", "a=sendonly",
                  "a=mid:0"})},
        {"a phone's answer takes the mid of our offer",
         sdpText({"v=0", "o=- 1 2 IN IP4 127.0.0.2", "s=-", "t=0 0", "a=setup:active",
                  "m=audio 40000 UDP/TLS/RTP/SAVPF 111", "a=fingerprint:sha-256 CC:DD"}),
         true,
         sdpText({"v=0", "o=- 1 2 IN IP4 127.0.0.2", "s=-", "t=0 0", "m=audio 40000 UDP/TLS/RTP/SAVPF 111",
                  "a=fingerprint:sha-256 CC:DD", "a=setup:active", "a=mid:audio0"})},
        {"a section's own attributes win; refused sections stay bare; mids don't collide",
         sdpText({"v=0", "o=- 1 2 IN IP4 127.0.0.2", "s=-", "t=0 0", "a=fingerprint:sha-256 AA:BB", "a=inactive",
                  "m=video 0 RTP/AVP 96", "m=audio 40000 UDP/TLS/RTP/SAVPF 111", "a=fingerprint:sha-256 CC:DD",
                  "a=recvonly", "m=audio 40002 UDP/TLS/RTP/SAVPF 111", "a=mid:1"}),
         false,
         sdpText({"v=0", "o=- 1 2 IN IP4 127.0.0.2", "s=-", "t=0 0", "m=video 0 RTP/AVP 96",
                  "m=audio 40000 UDP/TLS/RTP/SAVPF 111", "a=fingerprint:sha-256 CC:DD", "a=recvonly", "a=mid:2",
                  "m=audio 40002 UDP/TLS/RTP/SAVPF 111", "a=mid:1", "a=fingerprint:sha-256 AA:BB", "a=inactive"})},
        {"a browser's description is left as it is", ourOffer->toString(), true, ourOffer->toString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto input = SdpSession::parse(c.input);
        ASSERT_TRUE(input);
        // The second argument is our offer when the input answers it, and null when the input is
        // itself an offer. With it the section takes the offer's mid, "audio0", instead of a
        // number.
        EXPECT_EQ(forMediaEngine(*input, c.answersOurOffer ? &*ourOffer : nullptr).toString(), c.expected);
    }
}

TEST(SipSdpForMediaEngine, NamesWhatMakesADescriptionUnusable)
{
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        // The text must contain what is to be replaced: otherwise find gives npos and replace
        // throws std::out_of_range.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each row after the first changes one thing in a usable offer, so the reason can be traced to
    // it. An empty reason means usable.
    const struct {
        std::string sdp;
        const char *reason;
    } cases[] = {
        {kPhoneOffer, ""},
        {replaced(kPhoneOffer, "m=audio", "m=video"), "no audio"},
        {replaced(kPhoneOffer, "opus/48000/2", "PCMU/8000"), "no Opus"},
        {replaced(kPhoneOffer, "a=fingerprint:sha-256 AA:BB\r\n", ""), "no DTLS fingerprint"},
        {replaced(kPhoneOffer, "a=ice-pwd:pPwdPwdPwdPwdPwdPwdPwd\r\n", ""), "no ICE credentials"},
    };
    for (const auto &c : cases) {
        auto sdp = SdpSession::parse(c.sdp);
        ASSERT_TRUE(sdp);
        // Asked after forMediaEngine, when the phone's session-level fingerprint and ICE
        // credentials have reached the audio section.
        EXPECT_EQ(unusableReason(forMediaEngine(*sdp, nullptr)), c.reason) << c.sdp;
    }
}

// We answer what is offered: we send only where the offerer receives, receive only what it sends.
TEST(SipSdpAnswer, DirectionFollowsTheOfferAndOurHold)
{
    using D = SdpDirection;
    // For an offer of sendonly the offerer does not receive: wanting sendrecv leaves recvonly, and
    // wanting sendonly leaves inactive. For recvonly both wishes end as sendonly, since sending is
    // all that remains.
    const struct {
        D offered;
        D whenTalking; // we want sendrecv
        D whenHolding; // we want sendonly
    } cases[] = {
        {D::sendrecv, D::sendrecv, D::sendonly},
        {D::sendonly, D::recvonly, D::inactive},
        {D::recvonly, D::sendonly, D::sendonly},
        {D::inactive, D::inactive, D::inactive},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(answerDirection(c.offered, D::sendrecv), c.whenTalking) << toString(c.offered);
        EXPECT_EQ(answerDirection(c.offered, D::sendonly), c.whenHolding) << toString(c.offered);
    }
    EXPECT_EQ(ourSetupAgainst("active"), "passive");
    EXPECT_EQ(ourSetupAgainst("passive"), "active");
    EXPECT_EQ(ourSetupAgainst(""), "passive"); // an answer without the attribute is active
    // "actpass" leaves the choice open and names no role, so there is no opposite to return.
    EXPECT_EQ(ourSetupAgainst("actpass"), "");
}

// Without trickle ICE, "m=" and "c=" name the default candidate: relayed, else reflexive, else the
// best host one; UDP, component 1.
TEST(SipSdpDefaultCandidate, ReplacesThePlaceholders)
{
    const std::string head =
        sdpText({"v=0", "o=- 1 2 IN IP4 0.0.0.0", "s=-", "t=0 0", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0",
                 "a=rtcp:9 IN IP4 0.0.0.0"});
    const std::string host = "a=candidate:1 1 UDP 2015363327 127.0.0.1 41000 typ host\r\n";
    // Its priority, 2015363391, is above the 2015363327 of the first host candidate, so it wins
    // although it is listed second.
    const std::string betterHost = "a=candidate:2 1 UDP 2015363391 127.0.0.3 41002 typ host\r\n";
    const std::string rtcp = "a=candidate:1 2 UDP 2015363326 127.0.0.1 41001 typ host\r\n";
    // Has the highest priority in this test, 2015363400, and must still lose because it is not
    // UDP.
    const std::string tcp = "a=candidate:3 1 TCP 2015363400 127.0.0.4 9 typ host tcptype active\r\n";
    // Its priority is lower than that of the host candidates, yet it is chosen over both: the
    // candidate's type is weighed before the priority.
    const std::string srflx = "a=candidate:4 1 UDP 1677729535 127.0.0.5 5000 typ srflx raddr 127.0.0.1 rport 41000\r\n";
    const std::string v6 = "a=candidate:5 1 UDP 2015363327 ::1 41004 typ host\r\n";
    const struct {
        std::string candidates;
        const char *port;
        const char *address;
    } cases[] = {
        {host + rtcp + tcp, "41000", "IN IP4 127.0.0.1"},
        {host + betterHost + rtcp, "41002", "IN IP4 127.0.0.3"},
        {host + srflx + betterHost, "5000", "IN IP4 127.0.0.5"},
        {v6, "41004", "IN IP6 ::1"},
        {"", "9", "IN IP4 0.0.0.0"}, // nothing gathered: left as it was
    };
    for (const auto &c : cases) {
        auto sdp = SdpSession::parse(head + c.candidates);
        ASSERT_TRUE(sdp);
        useDefaultCandidates(*sdp);
        const SdpMedia &audio = *sdp->audio();
        EXPECT_EQ(audio.port, c.port) << c.candidates;
        EXPECT_EQ(audio.lines[0].type, 'c');
        EXPECT_EQ(audio.lines[0].value, c.address);
        // The attribute repeats the port from "m=", for example 41000, and not the 41001 of the
        // component 2 candidate.
        EXPECT_EQ(audio.attribute("rtcp"), std::string(c.port) + " " + c.address);
    }
}
