#include "sip/sip_sdp.h"

#include "fake_media.h"

#include <gtest/gtest.h>

using namespace merrow::sip;

namespace {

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
    EXPECT_EQ(sdp->toString(), text);
    const SdpMedia *audio = sdp->audio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->formats, (std::vector<std::string>{"111", "101"}));
    EXPECT_EQ(audio->proto, "UDP/TLS/RTP/SAVPF");
    EXPECT_TRUE(audio->hasCodec("opus"));
    EXPECT_TRUE(audio->hasCodec("telephone-event"));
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
    EXPECT_NE(out.find("o=- 4611731400430051336 3 IN IP4 127.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(out.find("a=sendonly\r\n"), std::string::npos);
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
    const std::string text = "v=0\no=gw 1 1 IN IP4 192.0.2.1\n\ns=call\nc=IN IP4 192.0.2.1\nt=0 0\na=inactive\n"
                             "a=fingerprint:sha-1 AB:CD\nm=video 0 RTP/AVP 96\nm=audio 49170 RTP/AVP 0 8\nx=vendor\n";
    auto sdp = SdpSession::parse(text);
    ASSERT_TRUE(sdp);
    ASSERT_EQ(sdp->media().size(), 2u);
    EXPECT_TRUE(sdp->media()[0].isRejected());
    const SdpMedia *audio = sdp->audio();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->type, "audio");
    EXPECT_EQ(sdp->direction(*audio), SdpDirection::inactive);
    EXPECT_EQ(sdp->fingerprint(*audio), "sha-1 AB:CD");
    EXPECT_EQ(audio->codecName("0"), "");
    // Setting a section's direction drops the contradicting session-level one.
    sdp->setDirection(*sdp->audio(), SdpDirection::sendrecv);
    EXPECT_EQ(sdp->direction(*sdp->audio()), SdpDirection::sendrecv);
    EXPECT_EQ(sdp->toString().find("a=inactive"), std::string::npos);
}

TEST(SipSdp, RefusesWhatIsNotASessionDescription)
{
    for (const char *text :
         {"", "hello", "o=- 1 1 IN IP4 1.2.3.4\r\nv=0\r\n", "v=1\r\n", "v=0\r\nbroken line\r\n", "v=0\r\nm=audio\r\n",
          "v=0\r\nm=audio port RTP/AVP 0\r\n", "v=0\r\n=x\r\n", "v=0\r\nv=0\r\n"}) {
        EXPECT_FALSE(SdpSession::parse(text)) << text;
    }
    auto noAudio = SdpSession::parse("v=0\r\nm=video 9 RTP/AVP 96\r\nm=audio 0 RTP/AVP 0\r\n");
    ASSERT_TRUE(noAudio);
    EXPECT_EQ(noAudio->audio(), nullptr);
}
