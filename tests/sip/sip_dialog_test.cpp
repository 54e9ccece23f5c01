#include "sip/sip_dialog.h"

#include <gtest/gtest.h>

using namespace merrow::sip;

namespace {

SipMessage invite()
{
    SipMessage m = SipMessage::makeRequest("INVITE", "sip:bob@example.com");
    m.addHeader("Via", "SIP/2.0/WSS a.invalid;branch=z9hG4bK1");
    m.addHeader("From", "\"Alice\" <sip:alice@example.com>;tag=atag");
    m.addHeader("To", "<sip:bob@example.com>");
    m.addHeader("Call-ID", "call-1");
    m.addHeader("CSeq", "10 INVITE");
    m.addHeader("Contact", "<sip:alice@a.invalid;transport=ws>");
    m.addHeader("Record-Route", "<sip:p1.example.com;lr>, <sip:p2.example.com;lr>");
    return m;
}

} // namespace

TEST(SipDialog, UacDialogRoutesThroughTheReversedRecordRoutes)
{
    const SipMessage request = invite();
    SipMessage ok = makeResponseTo(request, 200, {}, "btag");
    ok.addHeader("Contact", "<sip:bob@192.0.2.7:5060;transport=ws>");
    ok.addHeader("Record-Route", "<sip:p1.example.com;lr>");
    ok.addHeader("Record-Route", "<sip:p2.example.com;lr>");
    auto dialog = SipDialog::fromUacResponse(request, ok);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->remoteTag(), "btag");
    EXPECT_EQ(dialog->localTag(), "atag");

    SipMessage ack = dialog->createRequest("ACK", 10);
    EXPECT_EQ(ack.requestUri(), "sip:bob@192.0.2.7:5060;transport=ws");
    EXPECT_EQ(ack.cseq()->number, 10u);
    EXPECT_EQ(ack.headerValues(SipHeaderId::route),
              (std::vector<std::string_view>{"<sip:p2.example.com;lr>", "<sip:p1.example.com;lr>"}));
    SipMessage bye = dialog->createRequest("BYE");
    EXPECT_EQ(bye.cseq()->number, 11u);
    EXPECT_EQ(bye.from()->tag(), "atag");
    EXPECT_EQ(bye.to()->tag(), "btag");
    EXPECT_EQ(bye.from()->displayName, "Alice");
    EXPECT_EQ(bye.callId(), "call-1");

    // A response of this dialog matches; one of another dialog does not.
    EXPECT_TRUE(dialog->matches(makeResponseTo(bye, 200, {}, "")));
    SipMessage other = makeResponseTo(request, 200, {}, "othertag");
    EXPECT_FALSE(dialog->matches(other));
}

TEST(SipDialog, UasDialogChecksCSeqOrderAndRefreshesTheTarget)
{
    const SipMessage request = invite();
    auto dialog = SipDialog::fromUasRequest(request, "btag", "sip:bob@b.invalid;transport=ws");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isUac());
    SipMessage bye = dialog->createRequest("BYE");
    EXPECT_EQ(bye.requestUri(), "sip:alice@a.invalid;transport=ws");
    EXPECT_EQ(bye.headerValues(SipHeaderId::route).size(), 2u);
    EXPECT_EQ(bye.headerValues(SipHeaderId::route).front(), "<sip:p1.example.com;lr>");
    EXPECT_EQ(bye.from()->tag(), "btag");
    EXPECT_EQ(bye.to()->tag(), "atag");

    SipMessage reinvite = SipMessage::makeRequest("INVITE", "sip:bob@b.invalid");
    reinvite.addHeader("From", "<sip:alice@example.com>;tag=atag");
    reinvite.addHeader("To", "<sip:bob@example.com>;tag=btag");
    reinvite.addHeader("Call-ID", "call-1");
    reinvite.addHeader("CSeq", "11 INVITE");
    reinvite.addHeader("Contact", "<sip:alice@moved.invalid;transport=ws>");
    EXPECT_TRUE(dialog->matches(reinvite));
    EXPECT_TRUE(dialog->acceptRemoteRequest(reinvite));
    dialog->updateRemoteTarget(reinvite);
    EXPECT_EQ(dialog->createRequest("BYE").requestUri(), "sip:alice@moved.invalid;transport=ws");
    reinvite.setHeader("CSeq", "9 INVITE");
    EXPECT_FALSE(dialog->acceptRemoteRequest(reinvite));
    // No tag on From: no dialog.
    SipMessage untagged = invite();
    untagged.setHeader("From", "<sip:alice@example.com>");
    EXPECT_FALSE(SipDialog::fromUasRequest(untagged, "btag", "sip:bob@b.invalid").has_value());
}
