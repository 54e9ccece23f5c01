/*
 * Drives a real SipUserAgent over a connection to a scripted peer and checks what goes over the
 * wire, what the listener hears and what the fake media session is told. A fixture starts and
 * registers the agent, then hands the peer's other messages to a replaceable script, so a test
 * sets the script first and acts on the call afterwards. Messages travel in real time and are
 * awaited by polling, while the agent's timers run on a virtual clock that a test moves by hand.
 * Peer and listener logs grow for the whole test, so counts are totals since the start, not new
 * arrivals.
 */
#include "sip/sip_sdp.h"
#include "sip/sip_transport.h"
#include "sip/sip_user_agent.h"

#include "fake_media.h"
#include "support/scripted_sip_peer.h"
#include "support/sip_listener.h"
#include "support/test_tls.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sent as Contact in the far end's dialog-forming answers and requests. Our ACK has to use it as
// its request URI, without the angle brackets, which the first outgoing test checks.
const std::string kPeerContact = "<sip:bob@127.0.0.1;transport=ws>";

// Our user agent against a scripted peer that plays the proxy and the far end. The peer registers
// us; everything else is scripted per test.
class SipCallScripted : public ::testing::Test {
protected:
    // Declaration order matters here: timers keeps a reference to clock, so clock has to be
    // constructed first and destroyed last.
    VirtualClock clock;
    VirtualTimers timers{clock};
    ScriptedSipPeer peer;
    FakeMediaEngine media;
    RecordingSipListener listener;
    // Holds raw pointers to media and listener and takes its timer source from timers, so it must
    // not outlive any of them.
    std::unique_ptr<SipUserAgent> ua;
    std::function<void(const SipMessage &)> script; // the far end's part, after REGISTER
    // Raised before use by requestAsCallee, so the far end's first request in a dialog we opened
    // has CSeq 101. The fixture is built anew for each test, which starts the count again.
    int peerCSeq = 100;

    void SetUp() override
    {
        // Installed before start(), since the REGISTER would otherwise find nobody to answer it.
        // The Contact is echoed back so that the agent finds its own binding in the 200. Whatever
        // isn't a REGISTER request goes to the script, our responses included, which is why the
        // scripts check isRequest() before they answer.
        peer.onMessage = [this](const SipMessage &m) {
            if (m.isRequest() && m.method() == "REGISTER")
                peer.reply(m, 200, {{"Contact", std::string(m.header(SipHeaderId::contact))}});
            else if (script)
                script(m);
        };
        SipUaSettings s = scriptedPeerSettings(peer);
        // Leaves our Contact as a bare bracketed URI. The first outgoing test compares it as a
        // whole string, and requestAsCallee cuts the URI out by position, so a parameter after the
        // closing bracket would break both.
        s.extraContactParams.clear();
        s.iceServers = {QStringLiteral("stun:192.0.2.10:3478")};
        ua = std::make_unique<SipUserAgent>(timers.source());
        // Media engine and listener are attached before start(), so no event or media request can
        // come before them.
        ua->setMediaEngine(&media);
        ua->addListener(&listener);
        ua->start(s);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests may rely on
        // being registered.
        ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }));
    }
    // Destroys the agent while peer, media, listener and script are all still alive, so that
    // whatever it sends or reports on its way out still has a receiver.
    void TearDown() override { ua.reset(); }

    // The count n is the total since the test began, counting registrations and repeats too. To
    // wait for one more message, take the size beforehand and pass that plus one, as
    // establishOutgoing does with its ACKs.
    bool waitFor(std::string_view method, std::size_t n = 1)
    {
        return waitUntil([&] { return peer.requests(method).size() >= n; });
    }
    // Filters by the method in CSeq, which tells a 200 to an INVITE from a 200 to a BYE. Repeated
    // responses stay in the list, and several tests count them to prove that a repeat was sent.
    std::vector<SipMessage> responses(std::string_view cseqMethod, int status) const
    {
        std::vector<SipMessage> out;
        for (const auto &m : peer.responses(cseqMethod))
            if (m.status() == status)
                out.push_back(m);
        return out;
    }
    bool waitForResponse(std::string_view cseqMethod, int status, std::size_t n = 1)
    {
        return waitUntil([&] { return responses(cseqMethod, status).size() >= n; });
    }
    // The call may be left out where the test has no pointer to it yet, as for an incoming call
    // that is still to be announced.
    bool waitForState(SipCallStateKind kind, SipCall *call = nullptr)
    {
        return waitUntil([&] { return listener.hasCallState(call, kind); });
    }

    // The far end answers one of our requests, with its tag and Contact.
    void answer(const SipMessage &request, int status, Headers headers = {}, const QString &sdp = {})
    {
        // The fixed tag puts a 180, a 183 and the 200 to one INVITE into the same dialog, the one
        // whose tag requestAsCallee uses later.
        SipMessage response = makeResponseTo(request, status, {}, "peer-tag");
        // Statuses 101 to 299 carry the Contact that gives us the dialog's remote target. A 100
        // and the refusals from 300 up go without it.
        if (status > 100 && status < 300)
            response.addHeader("Contact", kPeerContact);
        for (const auto &[name, value] : headers)
            response.addHeader(name, value);
        if (!sdp.isEmpty())
            response.setBody(sdp.toStdString(), "application/sdp");
        peer.send(response);
    }

    // A request of the far end in the dialog our outgoing INVITE made.
    SipMessage requestAsCallee(const SipMessage &invite, const std::string &method)
    {
        // The request URI is our Contact without its brackets: for a string of 7 characters such
        // as <sip:a>, substr(1, 5) gives sip:a. The invite passed in must be the first one of the
        // call, because its To has no tag yet and the peer's tag is appended to it below.
        SipMessage m = SipMessage::makeRequest(
            method,
            std::string(invite.header(SipHeaderId::contact)).substr(1, invite.header(SipHeaderId::contact).size() - 2));
        // The raised number goes into the branch as well as into CSeq, so two calls of this helper
        // never produce the same transaction. An ACK built here therefore gets a number of its
        // own, and the caller has to set its CSeq back to that of the INVITE it acknowledges.
        m.addHeader("Via", "SIP/2.0/WSS 127.0.0.1;branch=z9hG4bKc" + std::to_string(++peerCSeq));
        m.addHeader("From", std::string(invite.header(SipHeaderId::to)) + ";tag=peer-tag");
        // From and To change sides against our INVITE, because the far end is now the sender. Our
        // From already carries our tag, so it is copied as it is.
        m.addHeader("To", std::string(invite.header(SipHeaderId::from)));
        m.addHeader("Call-ID", std::string(invite.callId()));
        m.addHeader("CSeq", std::to_string(peerCSeq) + " " + method);
        m.addHeader("Contact", kPeerContact);
        return m;
    }

    // An INVITE from the far end (bob) to us.
    SipMessage incomingInvite(const std::string &callId, const QString &sdp, Headers headers = {})
    {
        SipMessage m = SipMessage::makeRequest("INVITE", "sip:alice@127.0.0.1;transport=ws");
        // The branch follows from the Call-ID alone, so building the same INVITE twice gives a
        // retransmission and not a new request. Tests that want a second call must pass another
        // Call-ID.
        m.addHeader("Via", "SIP/2.0/WSS 127.0.0.1;branch=z9hG4bK" + callId);
        m.addHeader("Max-Forwards", "70");
        m.addHeader("From", "\"Bob B\" <sip:bob@127.0.0.1>;tag=bobtag");
        m.addHeader("To", "<sip:alice@127.0.0.1>");
        m.addHeader("Call-ID", callId);
        m.addHeader("CSeq", "1 INVITE");
        m.addHeader("Contact", kPeerContact);
        m.addHeader("Supported", "timer, replaces");
        // Extra headers are added and don't replace the ones above. To change one of those, such
        // as From, call setHeader on the result.
        for (const auto &[name, value] : headers)
            m.addHeader(name, value);
        // An empty sdp leaves the INVITE without a body, which lets a test send no offer at all or
        // set a body and type of its own.
        if (!sdp.isEmpty())
            m.setBody(sdp.toStdString(), "application/sdp");
        return m;
    }
    // A request of the far end in the dialog of an incoming call we answered with `ok`.
    SipMessage requestAsCaller(const SipMessage &ok, const std::string &method, int cseq)
    {
        SipMessage m = SipMessage::makeRequest(method, "sip:alice@127.0.0.1;transport=ws");
        // Number and method together make the branch, so an ACK with CSeq 1 and a BYE with CSeq 2
        // are separate transactions.
        m.addHeader("Via", "SIP/2.0/WSS 127.0.0.1;branch=z9hG4bKr" + std::to_string(cseq) + method);
        // Both headers are copied unswapped: the far end sent the INVITE, so our 200 already names
        // it in From and us, with our tag, in To.
        m.addHeader("From", std::string(ok.header(SipHeaderId::from)));
        m.addHeader("To", std::string(ok.header(SipHeaderId::to)));
        m.addHeader("Call-ID", std::string(ok.callId()));
        // The caller chooses the number. An ACK takes that of the INVITE it confirms, which is 1
        // for incomingInvite, and later requests count up from 2.
        m.addHeader("CSeq", std::to_string(cseq) + " " + method);
        m.addHeader("Contact", kPeerContact);
        return m;
    }

    // Returns the first 200 received for the Call-ID, so after a re-INVITE it is still the one
    // that set up the call. With no match the message is empty, and callers test for that by its
    // empty Call-ID.
    SipMessage okFor(const std::string &callId) const
    {
        for (const auto &m : responses("INVITE", 200))
            if (m.callId() == callId)
                return m;
        return {};
    }

    // Places a call the far end rings and answers; returns the call once it is confirmed.
    SipCall *establishOutgoing(Headers okHeaders = {})
    {
        // The headers are captured by value because the script stays installed when this method
        // gives up early, and a reference to the parameter would then dangle.
        script = [this, okHeaders](const SipMessage &m) {
            // An empty To tag marks an INVITE outside a dialog, so a re-INVITE gets no answer from
            // this script.
            if (m.isRequest() && m.method() == "INVITE" && m.to()->tag().empty()) {
                answer(m, 180);
                answer(m, 200, okHeaders, cannedSdp("900"));
            }
        };
        // Taken before the call is placed, since the ACK log may already hold those of earlier
        // calls in the same test.
        const std::size_t acks = peer.requests("ACK").size();
        SipCall *call = ua->call("bob");
        // Established at both ends: confirmed here, and our ACK has reached the far end.
        if (!call || !waitForState(SipCallStateKind::confirmed, call) || !waitFor("ACK", acks + 1))
            return nullptr;
        // From here on the far end is silent: a BYE or re-INVITE of ours stays unanswered until
        // the test installs a script of its own.
        script = nullptr;
        return call;
    }

    // Takes an incoming call and answers it; returns it once our 200 is acknowledged.
    SipCall *establishIncoming(const std::string &callId, Headers headers = {})
    {
        peer.send(incomingInvite(callId, cannedSdp("800"), headers));
        SipCall *call = nullptr;
        // The call is looked up by Call-ID and not by position, because others may be alive. The
        // wait's result can be ignored, as a timeout leaves call null and the next check catches
        // it.
        waitUntil([&] {
            for (SipCall *c : ua->calls())
                if (c->session().callId() == QString::fromStdString(callId))
                    call = c;
            return call != nullptr;
        });
        if (!call)
            return nullptr;
        call->answer();
        if (!waitUntil([&] { return !okFor(callId).callId().empty(); }))
            return nullptr;
        // The ACK is built from our 200, which supplies the tag we chose for our side of the
        // dialog.
        SipMessage ack = requestAsCaller(okFor(callId), "ACK", 1);
        peer.send(ack);
        if (!waitForState(SipCallStateKind::confirmed, call))
            return nullptr;
        return call;
    }
};

} // namespace

TEST_F(SipCallScripted, OutgoingCallRingsIsAnsweredAndEndsByTheFarEndsBye)
{
    // All four answers leave at once, without waiting for the agent in between. The 100 must not
    // show up among the reports below, while 180 and 183 are each reported as progress.
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE") {
            answer(m, 100);
            answer(m, 180);
            answer(m, 183);
            answer(m, 200, {{"Session-Expires", "120;refresher=uac"}, {"Record-Route", "<sip:127.0.0.1;lr>"}},
                   cannedSdp("900"));
        }
    };
    SipCall *call = ua->call("bob");
    ASSERT_NE(call, nullptr);
    // Initiation is reported only after call() has returned.
    EXPECT_TRUE(listener.callEvents.empty());
    ASSERT_TRUE(waitForState(SipCallStateKind::confirmed, call));
    EXPECT_EQ(listener.callStates(call),
              (std::vector<std::string>{"initiation/local/0", "progress/remote/180", "progress/remote/183",
                                        "accepted/remote/200", "confirmed/local/0"}));
    EXPECT_EQ(call->direction(), SipCallDirection::outgoing);
    EXPECT_EQ(call->session().direction(), SipCallDirection::outgoing);
    EXPECT_EQ(call->remoteUser(), "bob");

    const SipMessage invite = peer.requests("INVITE").at(0);
    // We dialled the bare name bob; the agent completes it with the domain and port it is
    // registered at.
    EXPECT_EQ(invite.requestUri(), QStringLiteral("sip:bob@127.0.0.1:%1").arg(peer.port()).toStdString());
    EXPECT_EQ(invite.header(SipHeaderId::sessionExpires), "120");
    EXPECT_NE(invite.header(SipHeaderId::supported).find("timer"), std::string_view::npos);
    EXPECT_EQ(invite.header(SipHeaderId::contact),
              QStringLiteral("<sip:alice@127.0.0.1:%1;transport=ws>").arg(peer.port()).toStdString());
    EXPECT_EQ(invite.header(SipHeaderId::contentType), "application/sdp");
    EXPECT_EQ(invite.body(), cannedSdp("1000").toStdString());
    EXPECT_EQ(call->session().callId().toStdString(), invite.callId());
    EXPECT_EQ(call->session().fromTag().toStdString(), invite.from()->tag());
    EXPECT_EQ(call->session().toTag(), "peer-tag");
    // The id is the Call-ID followed directly by the From tag, with nothing between them.
    EXPECT_EQ(call->id().toStdString(), std::string(invite.callId()) + invite.from()->tag());
    // The ICE list of the settings reached the media engine; the answer reached the media session.
    EXPECT_EQ(media.options.at(0).stunServers, QStringList{"stun:192.0.2.10:3478"});
    EXPECT_EQ(media.last()->remoteSdp, cannedSdp("900"));

    ASSERT_TRUE(waitFor("ACK"));
    const SipMessage ack = peer.requests("ACK").at(0);
    // The ACK to a 200 is a request of its own inside the dialog: it goes to the Contact of the
    // 200, takes its Route from Record-Route and keeps the INVITE's CSeq number.
    EXPECT_EQ(ack.requestUri(), "sip:bob@127.0.0.1;transport=ws");
    EXPECT_EQ(ack.header(SipHeaderId::route), "<sip:127.0.0.1;lr>");
    EXPECT_EQ(ack.cseq()->number, invite.cseq()->number);

    // A repeated 200 is acknowledged again, and reported no more.
    SipMessage again = makeResponseTo(invite, 200, {}, "peer-tag");
    again.addHeader("Contact", kPeerContact);
    again.setBody(cannedSdp("900").toStdString(), "application/sdp");
    peer.send(again);
    // Two ACKs in total, but still the five states seen before: a repeat of the 200 means our ACK
    // may have been lost, so it is sent again without touching the call.
    ASSERT_TRUE(waitFor("ACK", 2));
    EXPECT_EQ(listener.callStates(call).size(), 5u);

    // This BYE has CSeq 101 and the one after it 102. Each has its own branch, so the second isn't
    // taken for a repeat of the first and answered with the stored 200.
    peer.send(requestAsCallee(invite, "BYE"));
    ASSERT_TRUE(waitForState(SipCallStateKind::ended, call));
    EXPECT_EQ(listener.callStates(call).back(), "ended/remote/0");
    ASSERT_TRUE(waitForResponse("BYE", 200));
    EXPECT_TRUE(media.last()->closed);
    EXPECT_TRUE(ua->calls().empty());
    // A second BYE for the ended dialog: 481.
    peer.send(requestAsCallee(invite, "BYE"));
    ASSERT_TRUE(waitForResponse("BYE", 481));
}

TEST_F(SipCallScripted, FinalRefusalsAreFailuresWithTheFarEndsStatus)
{
    // Captured by reference, so one script serves all rounds of the loop with the status set just
    // before the call.
    int status = 0;
    script = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, status);
    };
    // The 302 is among them to show that a redirect is treated as a failure. The INVITE count at
    // the end confirms it: four calls made four INVITEs, so none was sent on to another target.
    for (int refusal : {486, 404, 603, 302}) {
        status = refusal;
        SipCall *call = ua->call("bob");
        ASSERT_TRUE(waitForState(SipCallStateKind::failed, call)) << refusal;
        EXPECT_EQ(listener.callStates(call).back(), "failed/remote/" + std::to_string(refusal));
    }
    // Every failure was acknowledged by the INVITE transaction.
    EXPECT_TRUE(waitFor("ACK", 4));
    // A media engine without a microphone: failed before any INVITE.
    media.failOffer = true;
    SipCall *call = ua->call("bob");
    ASSERT_TRUE(waitForState(SipCallStateKind::failed, call));
    EXPECT_EQ(listener.callStates(call).back(), "failed/local/0");
    // Still four, so the call without an offer put nothing on the wire.
    EXPECT_EQ(peer.requests("INVITE").size(), 4u);
}

TEST_F(SipCallScripted, CancelWaitsForAProvisionalAndA200CrossingItGetsAckThenBye)
{
    // No script is set, so the INVITE stays unanswered until the test answers it by hand. That
    // holds the call at the stage where no provisional response has come.
    SipCall *call = ua->call("bob");
    ASSERT_TRUE(waitFor("INVITE"));
    const SipMessage invite = peer.requests("INVITE").at(0);
    SipTerminateOptions busyHere;
    busyHere.statusCode = 486;
    call->session().terminate(busyHere);
    // The 486 we pass has no place in a call that we placed, so the report carries 0. For an
    // incoming call the same option becomes the status of our answer.
    EXPECT_EQ(listener.callStates(call).back(), "failed/local/0");
    // A predicate that is never true lets 100 ms of real time pass while messages are still
    // handled. It is the way these tests give an unwanted message the chance to arrive before
    // checking that it didn't.
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(peer.requests("CANCEL").empty()); // nothing to cancel before a provisional response

    answer(invite, 180);
    ASSERT_TRUE(waitFor("CANCEL"));
    const SipMessage cancel = peer.requests("CANCEL").at(0);
    // A CANCEL finds its INVITE by the same branch, CSeq number and request URI. With any of them
    // changed the proxy couldn't match it and the far end would ring on.
    EXPECT_EQ(cancel.topVia()->branch(), invite.topVia()->branch());
    EXPECT_EQ(cancel.cseq()->number, invite.cseq()->number);
    EXPECT_EQ(cancel.requestUri(), invite.requestUri());

    // The far end had answered already: its 200 gets an ACK, then a BYE.
    answer(invite, 200, {}, cannedSdp("900"));
    ASSERT_TRUE(waitFor("BYE"));
    ASSERT_EQ(peer.requests("ACK").size(), 1u);
    EXPECT_EQ(peer.requests("BYE").at(0).to()->tag(), "peer-tag");
    // The user has already been told that the call failed, so the late 200 is settled on the wire
    // without the call coming back to life.
    EXPECT_FALSE(listener.hasCallState(call, SipCallStateKind::confirmed));
}

TEST_F(SipCallScripted, ProxyChallengeAnd422AreAnsweredWithANewInvite)
{
    // The headers of the INVITE itself show how far the exchange has come: without credentials it
    // gets the 407, with them but without Min-SE the 422, and with both the 200. This makes
    // exactly three INVITEs if the agent keeps the credentials in its third attempt.
    script = [this](const SipMessage &m) {
        if (!m.isRequest() || m.method() != "INVITE")
            return;
        if (!m.hasHeader(SipHeaderId::proxyAuthorization))
            answer(m, 407, {{"Proxy-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"abc\", qop=\"auth\""}});
        else if (m.header(SipHeaderId::minSE).empty())
            answer(m, 422, {{"Min-SE", "300"}});
        else
            answer(m, 200, {{"Session-Expires", "300;refresher=uas"}}, cannedSdp("900"));
    };
    SipCall *call = ua->call("bob");
    ASSERT_TRUE(waitForState(SipCallStateKind::confirmed, call));
    const auto invites = peer.requests("INVITE");
    ASSERT_EQ(invites.size(), 3u);
    EXPECT_EQ(invites[2].header(SipHeaderId::sessionExpires), "300");
    EXPECT_EQ(invites[2].header(SipHeaderId::minSE), "300");
    // The retries stay the same call for the far end, with Call-ID and From tag unchanged, and
    // each takes a higher CSeq number because it is a new transaction.
    EXPECT_EQ(invites[2].callId(), invites[0].callId());
    EXPECT_EQ(invites[2].from()->tag(), invites[0].from()->tag());
    EXPECT_GT(invites[2].cseq()->number, invites[1].cseq()->number);
    EXPECT_EQ(listener.callStates(call).front(), "initiation/local/0");
    // Initiation, accepted and confirmed: neither the 407 nor the 422 is reported to the listener.
    EXPECT_EQ(listener.callStates(call).size(), 3u);

    // The far end refreshes (refresher=uas): without a refresh we end the call after 300 - 32 s.
    timers.advance(267s);
    EXPECT_TRUE(call->isEstablished());
    timers.advance(2s);
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(listener.callStates(call).back(), "ended/local/408");
    EXPECT_NE(peer.requests("BYE")[0].header(SipHeaderId::reason).find("Session Timer Expired"),
              std::string_view::npos);
}

TEST_F(SipCallScripted, IncomingCallRingsIsAnsweredAndConfirmedByTheAck)
{
    peer.send(incomingInvite("in-1", cannedSdp("800"), {{"Session-Expires", "120"}}));
    // No call is given because its pointer is known only once the listener has been told of it.
    ASSERT_TRUE(waitForState(SipCallStateKind::initiation));
    SipCall *call = listener.lastCall();
    EXPECT_EQ(listener.callStates(call), std::vector<std::string>{"initiation/remote/0"});
    EXPECT_EQ(call->direction(), SipCallDirection::incoming);
    EXPECT_EQ(call->session().direction(), SipCallDirection::incoming);
    EXPECT_EQ(call->remoteUser(), "bob");
    EXPECT_EQ(call->remoteDisplayName(), "Bob B");
    EXPECT_EQ(call->session().callId(), "in-1");
    EXPECT_EQ(call->session().fromTag(), "bobtag");
    ASSERT_TRUE(waitForResponse("INVITE", 180));
    EXPECT_EQ(responses("INVITE", 100).size(), 1u);
    const SipMessage ringing = responses("INVITE", 180).at(0);
    // Ringing opens an early dialog, so the tag in the 180 has to be the one the session keeps.
    // The 200 is checked against it further down.
    EXPECT_EQ(ringing.to()->tag(), call->session().toTag().toStdString());

    // A repeated INVITE (same branch) makes no second call.
    peer.send(incomingInvite("in-1", cannedSdp("800"), {{"Session-Expires", "120"}}));
    // The second 180 proves that the repeat was handled, so the event count checked next is not
    // just read too early.
    ASSERT_TRUE(waitForResponse("INVITE", 180, 2));
    EXPECT_EQ(listener.callEvents.size(), 1u);

    // The media is made when the call is answered, with the answer's options.
    EXPECT_TRUE(media.sessions.empty());
    SipCallOptions answerOptions;
    answerOptions.media.useTestSource = true;
    answerOptions.media.testToneFrequency = 1234;
    ASSERT_TRUE(call->answer(answerOptions));
    // The first answer() has already taken the call, so a second one is turned down and makes no
    // further media session.
    EXPECT_FALSE(call->answer());
    ASSERT_TRUE(waitForResponse("INVITE", 200));
    const SipMessage ok = responses("INVITE", 200).at(0);
    // The fake engine's SDP says actpass, which is right for an offer. An answer has to settle the
    // DTLS role, and we choose active.
    EXPECT_EQ(ok.body(), QString(cannedSdp("1000")).replace("setup:actpass", "setup:active").toStdString());
    EXPECT_EQ(media.last()->remoteSdp, cannedSdp("800"));
    ASSERT_EQ(media.options.size(), 1u);
    EXPECT_TRUE(media.options[0].useTestSource);
    EXPECT_EQ(media.options[0].testToneFrequency, 1234);
    EXPECT_EQ(media.options[0].stunServers, QStringList{"stun:192.0.2.10:3478"});
    // The caller named no refresher, and we choose uac, the caller itself. Require obliges it to
    // keep to the session timer.
    EXPECT_EQ(ok.header(SipHeaderId::sessionExpires), "120;refresher=uac");
    EXPECT_EQ(ok.header(SipHeaderId::require), "timer");
    EXPECT_EQ(ok.to()->tag(), ringing.to()->tag());
    EXPECT_EQ(listener.callStates(call).back(), "accepted/local/200");
    // Repeated until the ACK.
    timers.advance(500ms);
    ASSERT_TRUE(waitForResponse("INVITE", 200, 2));
    // Before the ACK a repeated INVITE gets the 2xx again; after it, nothing (and never a second call).
    peer.send(incomingInvite("in-1", cannedSdp("800"), {{"Session-Expires", "120"}}));
    ASSERT_TRUE(waitForResponse("INVITE", 200, 3));
    peer.send(requestAsCaller(ok, "ACK", 1));
    ASSERT_TRUE(waitForState(SipCallStateKind::confirmed, call));
    EXPECT_EQ(listener.callStates(call).back(), "confirmed/remote/0");
    // Taken after the confirmation and before the repeat, so that one extra event of whatever kind
    // would show.
    const std::size_t events = listener.callEvents.size();
    peer.send(incomingInvite("in-1", cannedSdp("800"), {{"Session-Expires", "120"}}));
    peer.send(requestAsCaller(ok, "OPTIONS", 2)); // answered after the repeat, so the repeat was handled
    ASSERT_TRUE(waitForResponse("OPTIONS", 200));
    // Two from the answer and its timed repeat, one for the repeated INVITE before the ACK. The
    // repeat after the ACK must leave the count at three.
    EXPECT_EQ(responses("INVITE", 200).size(), 3u);
    EXPECT_EQ(listener.callEvents.size(), events);

    // The caller refreshes (refresher=uac); a refresh at 60 s keeps the call, a missing one ends it.
    timers.advance(60s);
    SipMessage refresh = requestAsCaller(ok, "UPDATE", 3);
    refresh.addHeader("Session-Expires", "120;refresher=uac");
    peer.send(refresh);
    ASSERT_TRUE(waitForResponse("UPDATE", 200));
    EXPECT_EQ(responses("UPDATE", 200)[0].header(SipHeaderId::sessionExpires), "120;refresher=uac");
    // The limit is 120 - 32 = 88 s and starts again with the UPDATE, so 87 s later the call is
    // still up and at 89 s it is ended. Had the UPDATE not counted, the limit would have passed 28
    // s after it.
    timers.advance(87s);
    EXPECT_TRUE(call->isEstablished());
    timers.advance(2s);
    ASSERT_TRUE(waitFor("BYE"));
    // We send this BYE as the called party, so its To carries the caller's tag.
    EXPECT_EQ(peer.requests("BYE")[0].to()->tag(), "bobtag");
    EXPECT_EQ(listener.callStates(call).back(), "ended/local/408");
}

TEST_F(SipCallScripted, IncomingCallEndsByCancelOrByRefusal)
{
    peer.send(incomingInvite("in-cancel", cannedSdp("800")));
    ASSERT_TRUE(waitForState(SipCallStateKind::initiation));
    SipCall *cancelled = listener.lastCall();
    SipMessage cancel = SipMessage::makeRequest("CANCEL", "sip:alice@127.0.0.1;transport=ws");
    // Built a second time just to copy from. The same Call-ID gives the same branch, and that is
    // what ties the CANCEL to the INVITE sent above.
    const SipMessage invite = incomingInvite("in-cancel", cannedSdp("800"));
    for (const auto &h : invite.headers())
        if (h.id == SipHeaderId::via || h.id == SipHeaderId::from || h.id == SipHeaderId::to
            || h.id == SipHeaderId::callId)
            cancel.addHeader(h.name, h.value);
    // The number is the INVITE's, 1, and just the method differs. That is why CSeq is written here
    // and not copied in the loop.
    cancel.addHeader("CSeq", "1 CANCEL");
    peer.send(cancel);
    // A CANCEL brings two answers: a 200 for itself and a 487 that ends the INVITE. The reported
    // state takes the second.
    ASSERT_TRUE(waitForResponse("INVITE", 487));
    EXPECT_EQ(responses("CANCEL", 200).size(), 1u);
    EXPECT_EQ(listener.callStates(cancelled).back(), "failed/remote/487");

    peer.send(incomingInvite("in-busy", cannedSdp("800")));
    // The earlier call is still the listener's last one until the new INVITE arrives, so the wait
    // is for the pointer to change.
    ASSERT_TRUE(waitUntil([&] { return listener.lastCall() != cancelled; }));
    SipCall *busy = listener.lastCall();
    SipTerminateOptions busyHere;
    busyHere.statusCode = 486;
    busy->session().terminate(busyHere);
    ASSERT_TRUE(waitForResponse("INVITE", 486));
    // Here the chosen status counts, since we are the ones who answer the INVITE. It goes out as
    // the response and into the report.
    EXPECT_EQ(listener.callStates(busy).back(), "failed/local/486");

    peer.send(incomingInvite("in-hangup", cannedSdp("800")));
    ASSERT_TRUE(waitUntil([&] { return listener.lastCall() != busy; }));
    // A plain hang-up names no status, and for a call still ringing here it becomes a 480.
    listener.lastCall()->hangup();
    ASSERT_TRUE(waitForResponse("INVITE", 480));
    EXPECT_TRUE(ua->calls().empty());
}

TEST_F(SipCallScripted, BadRequestsGetTheirAnswerAndMakeNoCall)
{
    struct Row {
        const char *name;
        SipMessage request;
        int status;
    };
    SipMessage noSdp = incomingInvite("bad-nosdp", {});
    SipMessage garbage = incomingInvite("bad-garbage", {});
    garbage.setBody("this is not sdp", "application/sdp");
    SipMessage noAudio = incomingInvite("bad-noaudio", {});
    noAudio.setBody("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\nm=video 9 RTP/AVP 96\r\n", "application/sdp");
    // Offers our media can't answer are refused before anyone is rung.
    SipMessage noOpus = incomingInvite("bad-codec", QString(cannedSdp("800")).replace("OPUS/48000/2", "PCMU/8000"));
    // It offers Opus, so the codec can't be what gets it refused; what remains is plain RTP/AVP
    // without the keys our media needs.
    SipMessage noDtls =
        incomingInvite("bad-rtp",
                       QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                                      "m=audio 40000 RTP/AVP 96\r\na=rtpmap:96 opus/48000/2\r\n"));
    // The body is a good offer, and just its declared type is wrong. The 488 shows that the type
    // is looked at before the content is used.
    SipMessage plainText = incomingInvite("bad-type", {});
    plainText.setBody(cannedSdp("800").toStdString(), "text/plain");
    // 60 s is below the 90 s we accept as a minimum. The 422 tells the caller so in Min-SE, which
    // is checked after the loop.
    SipMessage shortTimer = incomingInvite("bad-timer", cannedSdp("800"), {{"Session-Expires", "60"}});
    SipMessage unknownReplaces =
        incomingInvite("bad-replaces", cannedSdp("800"), {{"Replaces", "nope;to-tag=a;from-tag=b"}});
    // The 200 it is built from was never sent by us; it just lends the request a To tag, so that
    // it looks like part of a dialog we don't have.
    SipMessage strayBye = requestAsCaller(makeResponseTo(incomingInvite("bad-bye", {}), 200, {}, "x"), "BYE", 2);
    SipMessage strayNotify =
        requestAsCaller(makeResponseTo(incomingInvite("bad-notify", {}), 200, {}, "x"), "NOTIFY", 2);
    strayNotify.addHeader("Event", "refer");
    SipMessage strayCancel = SipMessage::makeRequest("CANCEL", "sip:alice@127.0.0.1");
    // This branch belongs to no INVITE, so there is no transaction the CANCEL could refer to.
    strayCancel.addHeader("Via", "SIP/2.0/WSS 127.0.0.1;branch=z9hG4bKnothing");
    strayCancel.addHeader("From", "<sip:bob@127.0.0.1>;tag=x");
    strayCancel.addHeader("To", "<sip:alice@127.0.0.1>");
    strayCancel.addHeader("Call-ID", "bad-cancel");
    strayCancel.addHeader("CSeq", "1 CANCEL");
    const Row rows[] = {{"no SDP", noSdp, 488},
                        {"unparsable SDP", garbage, 488},
                        {"no audio", noAudio, 488},
                        {"no Opus", noOpus, 488},
                        {"plain RTP", noDtls, 488},
                        {"not SDP", plainText, 488},
                        {"short timer", shortTimer, 422},
                        {"unknown Replaces", unknownReplaces, 481},
                        {"stray BYE", strayBye, 481},
                        {"NOTIFY without dialog", strayNotify, 481},
                        {"stray CANCEL", strayCancel, 481}};
    for (const auto &row : rows) {
        peer.send(row.request);
        ASSERT_TRUE(waitUntil([&] {
            // Each row has its own Call-ID, which separates its answers from those of the rows
            // before. Statuses below 200 are passed over, so a provisional answer can't stand in
            // for the final one.
            for (const auto &m : peer.received)
                if (m.isResponse() && m.callId() == row.request.callId() && m.status() >= 200)
                    return true;
            return false;
        })) << row.name;
        // Goes over all final answers to the row and not just the first, so a second one with
        // another status would fail as well.
        for (const auto &m : peer.received) {
            if (m.isResponse() && m.callId() == row.request.callId() && m.status() >= 200) {
                EXPECT_EQ(m.status(), row.status) << row.name;
            }
        }
    }
    for (const auto &m : peer.received) {
        if (m.isResponse() && m.callId() == "bad-timer") {
            EXPECT_EQ(m.header(SipHeaderId::minSE), "90");
        }
    }
    // An ACK nobody waits for is dropped without an answer.
    peer.send(requestAsCaller(makeResponseTo(incomingInvite("bad-ack", {}), 200, {}, "x"), "ACK", 1));
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(listener.callEvents.empty());
    EXPECT_TRUE(ua->calls().empty());
    EXPECT_TRUE(media.sessions.empty());
}

TEST_F(SipCallScripted, HoldAndUnholdAreReInvitesAndTheFarEndsHoldIsReported)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    const SipMessage invite = peer.requests("INVITE").at(0);
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 200, {}, cannedSdp("900"));
    };
    // Both calls report whether they did anything: there is nothing to unhold yet, and the second
    // hold() finds the call on hold already.
    EXPECT_FALSE(call->unhold());
    ASSERT_TRUE(call->hold());
    EXPECT_FALSE(call->hold());
    EXPECT_EQ(listener.callStates(call).back(), "hold/local/0");
    ASSERT_TRUE(waitFor("INVITE", 2));
    const SipMessage holdInvite = peer.requests("INVITE")[1];
    auto holdSdp = SdpSession::parse(holdInvite.body());
    ASSERT_TRUE(holdSdp);
    EXPECT_EQ(holdSdp->direction(*holdSdp->audio()), SdpDirection::sendonly);
    // Our first offer had version 2. Each offer that differs from the last raises it by one, which
    // gives 3 for the hold and 4 for the unhold.
    EXPECT_EQ(holdSdp->originVersion(), "3");
    EXPECT_EQ(holdInvite.to()->tag(), "peer-tag");
    EXPECT_EQ(media.last()->holds, std::vector<bool>{true});
    // Our ACK closes this exchange. A dialog can carry just one INVITE at a time, so the unhold
    // has to start from here.
    ASSERT_TRUE(waitFor("ACK", 2));

    ASSERT_TRUE(call->unhold());
    ASSERT_TRUE(waitFor("INVITE", 3));
    auto unholdSdp = SdpSession::parse(peer.requests("INVITE")[2].body());
    EXPECT_EQ(unholdSdp->direction(*unholdSdp->audio()), SdpDirection::sendrecv);
    EXPECT_EQ(unholdSdp->originVersion(), "4");
    EXPECT_EQ(listener.callStates(call).back(), "unhold/local/0");
    ASSERT_TRUE(waitFor("ACK", 3));

    // The far end holds us: our answer is recvonly, and hold/unhold are reported as the far end's.
    SipMessage remoteHold = requestAsCallee(invite, "INVITE");
    remoteHold.setBody(cannedSdp("900", "sendonly").toStdString(), "application/sdp");
    peer.send(remoteHold);
    ASSERT_TRUE(waitUntil([&] { return listener.callStates(call).back() == "hold/remote/0"; }));
    ASSERT_TRUE(waitForResponse("INVITE", 200));
    auto answerSdp = SdpSession::parse(responses("INVITE", 200).back().body());
    EXPECT_EQ(answerSdp->direction(*answerSdp->audio()), SdpDirection::recvonly);
    EXPECT_EQ(listener.callStates(call).back(), "hold/remote/0");
    SipMessage ack = requestAsCallee(invite, "ACK");
    // The helper gave this ACK the next number, 102, while the INVITE it confirms is 101. Without
    // the right number it would match nothing, and our 200 would still count as unacknowledged.
    ack.setHeader("CSeq", std::to_string(remoteHold.cseq()->number) + " ACK");
    peer.send(ack);
    SipMessage remoteUnhold = requestAsCallee(invite, "INVITE");
    remoteUnhold.setBody(cannedSdp("900").toStdString(), "application/sdp");
    // Until the ACK of the previous one arrives a new re-INVITE may be refused with 500; give it time.
    waitUntil([] { return false; }, 100ms);
    peer.send(remoteUnhold);
    ASSERT_TRUE(waitUntil([&] { return listener.callStates(call).back() == "unhold/remote/0"; }));
    EXPECT_EQ(listener.callStates(call).back(), "unhold/remote/0");
    // While held by the far end our media sent nothing; our own hold was separate.
    EXPECT_EQ(media.last()->remoteHolds, (std::vector<bool>{true, false}));
    EXPECT_EQ(media.last()->holds, (std::vector<bool>{true, false}));

    // A re-INVITE while our 200 to the last one waits for its ACK: 500 with Retry-After.
    SipMessage early = requestAsCallee(invite, "INVITE");
    early.setBody(cannedSdp("900").toStdString(), "application/sdp");
    peer.send(early);
    ASSERT_TRUE(waitForResponse("INVITE", 500));
    EXPECT_FALSE(responses("INVITE", 500)[0].header("Retry-After").empty());
    ack.setHeader("CSeq", std::to_string(remoteUnhold.cseq()->number) + " ACK");
    peer.send(ack);
    // Gives the ACK time to be handled. Otherwise the next re-INVITE could be refused with a 500
    // for the pending one and not for its content.
    waitUntil([] { return false; }, 100ms);

    // A re-INVITE with an unreadable offer is refused, the call stays.
    SipMessage bad = requestAsCallee(invite, "INVITE");
    bad.setBody("garbage", "application/sdp");
    peer.send(bad);
    ASSERT_TRUE(waitForResponse("INVITE", 488));
    EXPECT_TRUE(call->isEstablished());
}

TEST_F(SipCallScripted, GlareIsAnswered491AndOurReInviteIsRetriedAfterARandomDelay)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    const SipMessage invite = peer.requests("INVITE").at(0);
    // The far end sends its own re-INVITE while ours is pending, and refuses ours with 491.
    script = [&](const SipMessage &m) {
        if (!m.isRequest() || m.method() != "INVITE")
            return;
        if (peer.requests("INVITE").size() == 2) {
            SipMessage theirs = requestAsCallee(invite, "INVITE");
            theirs.setBody(cannedSdp("900").toStdString(), "application/sdp");
            peer.send(theirs);
            answer(m, 491);
        } else {
            answer(m, 200, {}, cannedSdp("900"));
        }
    };
    ASSERT_TRUE(call->hold());
    // This 491 is our answer to their re-INVITE. The one they gave to ours is not in this list,
    // which holds what the peer received.
    ASSERT_TRUE(waitForResponse("INVITE", 491));
    ASSERT_TRUE(waitUntil([&] { return !peer.responses("INVITE").empty() && !responses("INVITE", 491).empty(); }));
    // The call's owner of the Call-ID (we placed it) waits 2.1 to 4 s.
    waitUntil([] { return false; }, 100ms);
    // 2000 ms is just short of the earliest retry at 2.1 s, and the second step reaches 4 s, the
    // latest one. Whatever delay was drawn, the retry falls in that second step.
    timers.advance(2000ms);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(peer.requests("INVITE").size(), 2u);
    timers.advance(2000ms);
    ASSERT_TRUE(waitFor("INVITE", 3));
    // The retry has to repeat the hold and not just send some offer, so its direction is checked.
    auto retried = SdpSession::parse(peer.requests("INVITE")[2].body());
    EXPECT_EQ(retried->direction(*retried->audio()), SdpDirection::sendonly);
    EXPECT_TRUE(call->isEstablished());
}

TEST_F(SipCallScripted, BrokenMediaEndsTheCall)
{
    // Established: a BYE, and the call ends.
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    // Emits the session's own signal in place of a real ICE failure. The call has to tell the far
    // end and close the media by itself.
    Q_EMIT media.last()->failed(QStringLiteral("No network path to the other party's media was found (ICE failed)"));
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(listener.callStates(call).back(), "ended/local/0");
    EXPECT_EQ(call->state().reason, "WebRTC Error");
    EXPECT_TRUE(media.last()->closed);

    // Still ringing at the far end: a CANCEL once it rings, and the call fails.
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 180);
    };
    SipCall *ringing = ua->call("bob");
    ASSERT_NE(ringing, nullptr);
    // Waits for the 180 to be handled, since a CANCEL may go out only after a provisional
    // response.
    ASSERT_TRUE(waitForState(SipCallStateKind::progress, ringing));
    Q_EMIT media.last()->failed(QStringLiteral("audio device gone"));
    ASSERT_TRUE(waitFor("CANCEL"));
    EXPECT_EQ(listener.callStates(ringing).back(), "failed/local/0");
}

TEST_F(SipCallScripted, MuteAndUnmuteAreReportedOnlyWhenTheyChange)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    // Used below as an index into this call's states. That works because the test has a single
    // call, so all events so far belong to it.
    const std::size_t before = listener.callEvents.size();
    call->mute();
    call->mute();
    EXPECT_TRUE(call->isMuted());
    call->unmute();
    call->unmute();
    EXPECT_EQ(listener.callStates(call).size(), before + 2);
    EXPECT_EQ(listener.callStates(call)[before], "muted/local/0");
    EXPECT_EQ(listener.callStates(call)[before + 1], "unmuted/local/0");
    // The engine sees one change each way too, so the doubled calls stop before they reach the
    // media.
    EXPECT_EQ(media.last()->mutes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(call->sendDtmf("1#"));
    EXPECT_EQ(media.last()->dtmf, QStringList{"1#"});
}

TEST_F(SipCallScripted, ReferCarriesReplacesAndReferredByAndAnAcceptedReferEndsTheCall)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    const SipMessage invite = peer.requests("INVITE").at(0);
    // The BYE is answered as well, because an accepted REFER makes us hang up.
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REFER")
            answer(m, 202);
        if (m.isRequest() && m.method() == "BYE")
            answer(m, 200);
    };
    // No SIP status is -1, so the wait below can't succeed before onResult has run.
    int result = -1;
    SipReferOptions options;
    options.replaces = SipReplaces{"abc@host", "to1", "from1"};
    options.extraHeaders << "Referred-By:<sip:bob@merrow.example>";
    options.onResult = [&](int status) { result = status; };
    ASSERT_TRUE(call->refer("carol", options));
    ASSERT_TRUE(waitFor("REFER"));
    const SipMessage refer = peer.requests("REFER").at(0);
    // The Replaces value sits inside a URI header and is escaped: @ becomes %40, the semicolon %3B
    // and the equals sign %3D. Unescaped, they would be read as parts of the outer URI.
    EXPECT_EQ(refer.header(SipHeaderId::referTo),
              QStringLiteral("<sip:carol@127.0.0.1:%1?Replaces=abc%40host%3Bto-tag%3Dto1%3Bfrom-tag%3Dfrom1>")
                  .arg(peer.port())
                  .toStdString());
    EXPECT_EQ(refer.header(SipHeaderId::referredBy), "<sip:bob@merrow.example>");
    ASSERT_TRUE(waitUntil([&] { return result == 202; }));
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(listener.callStates(call).back(), "ended/local/0");

    // The implicit subscription's NOTIFYs still get their 200 after the call ended.
    SipMessage notify = requestAsCallee(invite, "NOTIFY");
    notify.addHeader("Event", "refer");
    // Ends the subscription that the REFER created, and with it the last thing that could take a
    // NOTIFY for this dialog.
    notify.addHeader("Subscription-State", "terminated;reason=noresource");
    notify.setBody("SIP/2.0 200 OK\r\n", "message/sipfrag;version=2.0");
    peer.send(notify);
    ASSERT_TRUE(waitForResponse("NOTIFY", 200));
    // ...and once the subscription is over, a NOTIFY finds nothing.
    SipMessage late = requestAsCallee(invite, "NOTIFY");
    late.addHeader("Event", "refer");
    late.setBody("SIP/2.0 200 OK\r\n", "message/sipfrag;version=2.0");
    peer.send(late);
    ASSERT_TRUE(waitForResponse("NOTIFY", 481));
}

TEST_F(SipCallScripted, ReferOutsideAnEstablishedCallSendsNothingAndAnIncomingReferIsDeclined)
{
    // No script is set, so this call gets no answer at all and has no dialog in which a REFER
    // could be sent.
    SipCall *ringing = ua->call("bob");
    ASSERT_TRUE(waitFor("INVITE"));
    EXPECT_FALSE(ringing->refer("carol"));
    ringing->hangup();

    SipCall *call = establishIncoming("in-refer");
    ASSERT_NE(call, nullptr);
    SipMessage refer = requestAsCaller(okFor("in-refer"), "REFER", 2);
    refer.addHeader("Refer-To", "<sip:mallory@example.com>");
    peer.send(refer);
    // The request is reported to the listener but declined. The call goes on, and we follow no
    // target that the far end names.
    ASSERT_TRUE(waitForResponse("REFER", 603));
    EXPECT_EQ(listener.callStates(call).back(), "refer/remote/0");
    EXPECT_TRUE(call->isEstablished());
    EXPECT_TRUE(peer.requests("REFER").empty());
}

TEST_F(SipCallScripted, AnInviteWithReplacesTakesOverTheDialogItNames)
{
    SipCall *old = establishIncoming("in-old");
    ASSERT_NE(old, nullptr);
    // The tags are named as we see them, we being the receiver of this INVITE: to-tag is our own
    // tag in the old dialog and from-tag is bob's.
    const QString replaces =
        old->session().callId() + ";to-tag=" + old->session().toTag() + ";from-tag=" + old->session().fromTag();
    SipMessage takeOver = incomingInvite("in-new", cannedSdp("700"), {{"Replaces", replaces.toStdString()}});
    // Makes the new caller someone else, with another tag, as in an attended transfer. The ACK
    // below copies it from our 200.
    takeOver.setHeader("From", "<sip:carol@127.0.0.1>;tag=caroltag");
    peer.send(takeOver);
    // Answered without being asked.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &m : responses("INVITE", 200))
            if (m.callId() == "in-new")
                return true;
        return false;
    }));
    SipCall *replacement = listener.lastCall();
    ASSERT_NE(replacement, old);
    peer.send(requestAsCaller(okFor("in-new"), "ACK", 1));
    ASSERT_TRUE(waitForState(SipCallStateKind::confirmed, replacement));
    // The old call is given up by us, and the far end learns of it by a BYE with the old Call-ID.
    // The replacement is the one call left.
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(peer.requests("BYE").at(0).callId(), "in-old");
    EXPECT_EQ(listener.callStates(old).back(), "ended/local/0");
    EXPECT_EQ(ua->calls(), std::vector<SipCall *>{replacement});
}

TEST_F(SipCallScripted, CallsSurviveALostConnectionAndRefreshTheirTargetOnTheNewOne)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 200, {}, cannedSdp("900"));
    };
    peer.dropClient();
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    EXPECT_TRUE(call->isEstablished());
    // Virtual time sets off the next reconnect attempt, but the connection and the REGISTER need
    // real time. So up to 40 steps of 1 s are taken, each with up to 300 ms for the network.
    for (int i = 0; i < 40 && !ua->isRegistered(); ++i) {
        timers.advance(1s);
        waitUntil([&] { return ua->isRegistered(); }, 300ms);
    }
    ASSERT_TRUE(ua->isRegistered());
    ASSERT_TRUE(waitFor("INVITE", 2));
    // The tag shows that this INVITE belongs to the existing dialog. It tells the far end where we
    // can be reached now and doesn't place a new call.
    EXPECT_EQ(peer.requests("INVITE")[1].to()->tag(), "peer-tag");
    ASSERT_TRUE(waitFor("ACK", 2));
    EXPECT_TRUE(call->isEstablished());
    EXPECT_FALSE(listener.hasCallState(call, SipCallStateKind::ended));
}

TEST_F(SipCallScripted, StopEndsEverySessionThenUnregistersThenCloses)
{
    SipCall *established = establishOutgoing();
    ASSERT_NE(established, nullptr);
    peer.send(incomingInvite("in-stop", cannedSdp("800")));
    ASSERT_TRUE(waitUntil([&] { return ua->calls().size() == 2; }));
    SipCall *ringing = ua->calls()[1];
    ua->stop();
    // Checked straight after stop() without waiting: both calls are reported as over at once,
    // while their messages and the unregistration follow.
    EXPECT_EQ(listener.callStates(established).back(), "ended/local/0");
    EXPECT_EQ(listener.callStates(ringing).back(), "ended/local/480");
    ASSERT_TRUE(waitUntil([&] { return listener.lastTransportIs(SipTransportStateKind::disconnected); }));
    // BYE and 480 went out before the unREGISTER.
    std::vector<std::string> order;
    for (const auto &m : peer.received) {
        // Notes just what matters for the order. A REGISTER with Expires 0 is written as
        // REGISTER-0 to tell it from the one made in SetUp.
        if (m.isRequest() && (m.method() == "BYE" || m.method() == "REGISTER"))
            order.push_back(std::string(m.method()) + (m.header(SipHeaderId::expires) == "0" ? "-0" : ""));
        if (m.isResponse() && m.status() == 480)
            order.push_back("480");
    }
    // Guards the iterator arithmetic below, which would step before the start of a shorter list.
    // The last three are compared because the SetUp registration comes first.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
              (std::vector<std::string>{"BYE", "480", "REGISTER-0"}));
    // A call while stopped places nothing.
    EXPECT_EQ(ua->call("bob"), nullptr);
}

TEST_F(SipCallScripted, TheRefresherRefreshesAtHalfTheIntervalWithAnUnchangedOffer)
{
    // We placed the call, so uac means us. The refresh is due at half of 120 s: nothing may go out
    // at 59 s, and it must at 60 s.
    SipCall *call = establishOutgoing({{"Session-Expires", "120;refresher=uac"}});
    ASSERT_NE(call, nullptr);
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 200, {{"Session-Expires", "120;refresher=uac"}}, cannedSdp("900"));
    };
    timers.advance(59s);
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(peer.requests("INVITE").size(), 1u);
    timers.advance(1s);
    ASSERT_TRUE(waitFor("INVITE", 2));
    const SipMessage refresh = peer.requests("INVITE")[1];
    EXPECT_EQ(refresh.header(SipHeaderId::sessionExpires), "120;refresher=uac");
    EXPECT_EQ(refresh.body(), peer.requests("INVITE")[0].body()); // same version: nothing changed
    ASSERT_TRUE(waitFor("ACK", 2));
    // And again 60 s after the refresh; the call never ends on its own.
    timers.advance(60s);
    ASSERT_TRUE(waitFor("INVITE", 3));
    EXPECT_TRUE(call->isEstablished());
    EXPECT_FALSE(listener.hasCallState(call, SipCallStateKind::ended));
}

TEST_F(SipCallScripted, LateResponsesAndOldRequestsChangeNothing)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    const SipMessage invite = peer.requests("INVITE").at(0);
    const std::size_t reports = listener.callEvents.size();
    // A 180 after the 200: its transaction is over; nothing is reported.
    answer(invite, 180);
    // A request with a lower CSeq than the last one: 500.
    SipMessage newer = requestAsCallee(invite, "INFO");
    peer.send(newer);
    ASSERT_TRUE(waitForResponse("INFO", 200));
    // The helper numbers this one 102, and the line below sets it to 100, below the 101 just
    // accepted. Its branch stays new, so it is judged as an old request and not as a repeat.
    SipMessage older = requestAsCallee(invite, "INFO");
    older.setHeader("CSeq", std::to_string(newer.cseq()->number - 1) + " INFO");
    peer.send(older);
    ASSERT_TRUE(waitForResponse("INFO", 500));
    EXPECT_EQ(listener.callEvents.size(), reports);
    EXPECT_TRUE(call->isEstablished());
}

TEST_F(SipCallScripted, EarlyMediaIsTheAnswerOfThe18xAndThe200DoesNotApplyItAgain)
{
    const QString early = cannedSdp("900");
    QString later = cannedSdp("900");
    later.replace(" 2 IN IP4", " 3 IN IP4"); // same session, next version
    struct Row {
        const char *name;
        int provisional;
        QString earlySdp;    // of the 18x
        QString finalSdp;    // of the 200
        bool holdAnswers;    // the engine still applies the early answer when the 200 comes
        QStringList applied; // answers the media session got, in order
    };
    // The rule in all rows: the first usable answer is applied once, and what the 200 brings after
    // it is ignored, even with a higher version. The last two rows have no usable early answer, so
    // there the SDP of the 200 is the one applied.
    const Row rows[] = {
        {"183 then the same 200", 183, early, early, false, {early}},
        {"180 with SDP", 180, early, early, false, {early}},
        {"200 without SDP", 183, early, {}, false, {early}},
        {"200 with another version", 183, early, later, false, {early}},
        {"200 while the early answer is still being applied", 183, early, early, true, {early}},
        {"unusable early SDP", 183, "v=0\r\nnot sdp", early, false, {early}},
        {"18x without SDP", 183, {}, early, false, {early}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        media.holdAnswers = row.holdAnswers;
        script = [&](const SipMessage &m) {
            if (m.isRequest() && m.method() == "INVITE")
                answer(m, row.provisional, {}, row.earlySdp);
        };
        // The number of INVITEs before the call is also the index of the one it is about to send.
        // That picks the right one in each round.
        const std::size_t invites = peer.requests("INVITE").size();
        SipCall *call = ua->call("bob");
        ASSERT_TRUE(waitForState(SipCallStateKind::progress, call));
        FakeMediaSession *session = media.last();
        // Applied right away, before any answer: the far end's ringback or announcement plays.
        if (!row.holdAnswers) {
            // Where the early SDP is missing or unusable, nothing may have been applied yet, and
            // the call keeps ringing all the same.
            EXPECT_EQ(session->remoteAnswers, row.earlySdp == early ? QStringList{early} : QStringList{});
        }
        answer(peer.requests("INVITE").at(invites), 200, {}, row.finalSdp);
        if (row.holdAnswers) {
            waitUntil([] { return false; }, 100ms);
            // The 200 has arrived, but the call isn't reported as accepted until its media has
            // taken the answer. Opening the gate lets that finish.
            EXPECT_FALSE(listener.hasCallState(call, SipCallStateKind::accepted)) << "accepted before its media";
            media.answerGate.open();
        }
        ASSERT_TRUE(waitForState(SipCallStateKind::confirmed, call));
        EXPECT_EQ(session->remoteAnswers, row.applied);
        EXPECT_EQ(listener.callStates(call),
                  (std::vector<std::string>{"initiation/local/0", "progress/remote/" + std::to_string(row.provisional),
                                            "accepted/remote/200", "confirmed/local/0"}));
        call->hangup();
        ASSERT_TRUE(waitForState(SipCallStateKind::ended, call));
    }
}

TEST_F(SipCallScripted, EarlyMediaOfACallThatFailsIsClosedWithIt)
{
    script = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE") {
            // The 183 has already given the media session an answer. The refusal must close that
            // session too, or it would go on playing.
            answer(m, 183, {}, cannedSdp("900"));
            answer(m, 486);
        }
    };
    SipCall *call = ua->call("bob");
    ASSERT_TRUE(waitForState(SipCallStateKind::failed, call));
    EXPECT_EQ(media.last()->remoteAnswers, QStringList{cannedSdp("900")});
    EXPECT_EQ(listener.callStates(call).back(), "failed/remote/486");
    EXPECT_TRUE(media.last()->closed);
}

TEST_F(SipCallScripted, AnEndedCallIsDeletedAbout32SecondsAfterItsEnd)
{
    SipCall *established = establishOutgoing();
    ASSERT_NE(established, nullptr);
    // A QPointer turns null when its object is deleted, so the test can ask about a call that may
    // be gone. The raw pointer must not be used after that.
    const QPointer<SipCall> ended(established);
    established->hangup();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isEnded());
    EXPECT_EQ(ended->state().state, SipCallStateKind::ended);
    timers.advance(20s);
    // A call that fails later lives on for its own 32 s.
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 486);
    };
    const QPointer<SipCall> failed(ua->call("bob"));
    ASSERT_TRUE(waitForState(SipCallStateKind::failed, failed.data()));
    // 20 + 11 = 31 s after the first call's end it must still exist, and at 33 s it must be gone.
    // The second failed 20 s later, so it has lived 13 s by then and goes in the next 20 s step,
    // at 33 s.
    timers.advance(11s);
    EXPECT_TRUE(ended) << "deleted before 32 s";
    timers.advance(2s);
    EXPECT_FALSE(ended) << "still there after 33 s";
    EXPECT_TRUE(failed);
    timers.advance(20s);
    EXPECT_FALSE(failed);
    // With the user agent at the latest.
    SipCall *last = establishOutgoing();
    ASSERT_NE(last, nullptr);
    const QPointer<SipCall> live(last);
    last->hangup();
    // Almost no time has passed since this hang-up, so it is the agent's destruction and not the
    // 32 s that deletes the call.
    ua.reset();
    EXPECT_FALSE(live);
}

TEST_F(SipCallScripted, StopWithoutARegistrationStillDeliversItsByeBeforeClosing)
{
    SipCall *call = establishOutgoing();
    ASSERT_NE(call, nullptr);
    // The registrar forgets us at the next refresh: stop() has no unREGISTER to wait for.
    peer.onMessage = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "REGISTER")
            peer.reply(m, 403);
    };
    // Long enough to bring up the next registration refresh. The call was answered without
    // Session-Expires, so no session timer ends it in the meantime.
    timers.advance(600s);
    ASSERT_TRUE(waitUntil([&] { return listener.lastRegistrationIs(SipRegistrationStateKind::registrationFailed); }));
    ASSERT_FALSE(ua->isRegistered());
    ASSERT_TRUE(call->isEstablished());
    ASSERT_TRUE(peer.requests("BYE").empty());
    bool stopped = false;
    // Connected before stop() is called, so the signal can't be missed if it comes early.
    QObject::connect(ua.get(), &SipUserAgent::stopped, [&] { stopped = true; });
    ua->stop();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(peer.requests("BYE").at(0).to()->tag(), "peer-tag");
}

// A re-offer (here a browser's hold: its own version, a=setup:actpass, and a video section we don't
// take) gets an answer built from it, in calls we placed and calls we took: the DTLS role we have,
// the offered direction answered, one section per offered one, our session version raised.
TEST_F(SipCallScripted, AReOfferGetsAnAnswerBuiltFromIt)
{
    // The id must be that of the far end's first SDP, because the ICE user name is derived from
    // it: 900 gives uf900. Another id would look like an ICE restart and be refused.
    auto browserHold = [](const QString &id) {
        QString sdp = cannedSdp(id, "sendonly")
            + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n";
        return sdp.replace(" 2 IN IP4", " 5 IN IP4")
            .replace("a=group:BUNDLE audio0", "a=group:BUNDLE audio0 1")
            .toStdString();
    };
    auto checkAnswer = [&](const SipMessage &ok, const char *setup) {
        auto answer = SdpSession::parse(ok.body());
        ASSERT_TRUE(answer);
        // An ASSERT in here leaves the lambda and not the test. It keeps the accesses below from
        // reading a second section that isn't there.
        ASSERT_EQ(answer->media().size(), 2u);
        const SdpMedia &audio = answer->media()[0];
        EXPECT_EQ(audio.attribute("setup"), setup);
        EXPECT_FALSE(audio.attribute("rtcp-mux-only"));
        EXPECT_EQ(answer->direction(audio), SdpDirection::recvonly);
        EXPECT_EQ(audio.attribute("mid"), "audio0");
        // A section we don't take is still answered, marked as rejected and with its mid, because
        // the sections of offer and answer are matched by position. It drops out of the BUNDLE
        // group.
        EXPECT_TRUE(answer->media()[1].isRejected());
        EXPECT_EQ(answer->media()[1].attribute("mid"), "1");
        EXPECT_EQ(answer->originVersion(), "3"); // ours was 2
        EXPECT_NE(ok.body().find("a=group:BUNDLE audio0\r\n"), std::string::npos);
    };

    // We placed the call; the far end's answer took the active role, so ours is passive.
    script = [this](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE" && m.to()->tag().empty())
            answer(m, 200, {}, QString(cannedSdp("900")).replace("setup:actpass", "setup:active"));
    };
    SipCall *out = ua->call("bob");
    ASSERT_TRUE(out && waitForState(SipCallStateKind::confirmed, out) && waitFor("ACK"));
    script = nullptr;
    const SipMessage invite = peer.requests("INVITE").at(0);
    SipMessage hold = requestAsCallee(invite, "INVITE");
    hold.setBody(browserHold("900"), "application/sdp");
    peer.send(hold);
    ASSERT_TRUE(waitForResponse("INVITE", 200));
    checkAnswer(responses("INVITE", 200)[0], "passive");
    EXPECT_EQ(listener.callStates(out).back(), "hold/remote/0");
    SipMessage ack = requestAsCallee(invite, "ACK");
    ack.setHeader("CSeq", std::to_string(hold.cseq()->number) + " ACK");
    peer.send(ack);
    // Lets the ACK be handled first, so that the 488 below is for the ICE restart and not mixed
    // with a 500 for an open INVITE.
    waitUntil([] { return false; }, 100ms);

    // An ICE restart can't be taken by the running media: refused, the call stays as it was.
    SipMessage restart = requestAsCallee(invite, "INVITE");
    // A changed ice-ufrag is what makes an offer an ICE restart. All else equals the hold that was
    // just accepted.
    restart.setBody(
        QString::fromStdString(browserHold("900")).replace("ice-ufrag:uf900", "ice-ufrag:fresh").toStdString(),
        "application/sdp");
    peer.send(restart);
    ASSERT_TRUE(waitForResponse("INVITE", 488));
    EXPECT_TRUE(out->isEstablished());

    // We took the call and answered active; a re-offer keeps that.
    SipCall *in = establishIncoming("reoffer-in");
    ASSERT_NE(in, nullptr);
    const SipMessage ok = okFor("reoffer-in");
    SipMessage inHold = requestAsCaller(ok, "INVITE", 2);
    inHold.setBody(browserHold("800"), "application/sdp");
    peer.send(inHold);
    ASSERT_TRUE(waitUntil([&] {
        // The 200 that set up this call has the same Call-ID, so the CSeq number 2 is needed to
        // find the answer to the re-offer.
        for (const auto &m : responses("INVITE", 200))
            if (m.callId() == "reoffer-in" && m.cseq()->number == 2)
                return true;
        return false;
    }));
    checkAnswer(responses("INVITE", 200).back(), "active");
    EXPECT_EQ(listener.callStates(in).back(), "hold/remote/0");
}

// As callee we don't send BYE before our 200 is acknowledged: a hang-up in between ends the call at
// once, and its BYE follows the ACK, or the end of the 200's repeats when no ACK comes.
TEST_F(SipCallScripted, AHangUpWhileOur200WaitsForItsAckSendsTheByeAfterIt)
{
    for (const bool ackArrives : {true, false}) {
        SCOPED_TRACE(ackArrives ? "the ACK arrives" : "no ACK");
        const std::string callId = ackArrives ? "bye-ack" : "bye-noack";
        const std::size_t byes = peer.requests("BYE").size();
        peer.send(incomingInvite(callId, cannedSdp("800")));
        SipCall *call = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            call = listener.lastCall();
            // In the second round the listener's last call is still that of the first until the
            // new INVITE arrives, so the Call-ID is compared.
            return call && call->session().callId() == QString::fromStdString(callId);
        }));
        call->answer();
        ASSERT_TRUE(waitUntil([&] { return !okFor(callId).callId().empty(); }));
        call->hangup();
        // For the user the call is over at once, though the far end hears of it later.
        EXPECT_EQ(listener.callStates(call).back(), "ended/local/0");
        timers.advance(2s); // the 200 is repeated meanwhile
        waitUntil([] { return false; }, 100ms);
        EXPECT_EQ(peer.requests("BYE").size(), byes) << "a BYE before the ACK";
        if (ackArrives)
            peer.send(requestAsCaller(okFor(callId), "ACK", 1));
        else
            timers.advance(30s);
        ASSERT_TRUE(waitFor("BYE", byes + 1));
        EXPECT_EQ(peer.requests("BYE").back().callId(), callId);
    }
}

// A session refresh the far end (or a restarted proxy) refuses ends the call with a BYE; a 500 with
// Retry-After (the far end is busy with its own offer) is tried again after that while.
TEST_F(SipCallScripted, ARefusedSessionRefreshEndsTheCallWithBye)
{
    SipCall *call = establishOutgoing({{"Session-Expires", "120;refresher=uac"}});
    ASSERT_NE(call, nullptr);
    int refreshes = 0;
    // Installed after the call is up, so it sees refreshes and not the first INVITE. The first
    // refresh gets a 500 with Retry-After 2, the second a bare 500.
    script = [&](const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            answer(m, 500, ++refreshes == 1 ? Headers{{"Retry-After", "2"}} : Headers{});
        else if (m.isRequest() && m.method() == "BYE")
            answer(m, 200);
    };
    // Half of 120 s, when our refresh is due. The first 500 must leave the call standing, with no
    // BYE yet.
    timers.advance(60s);
    ASSERT_TRUE(waitFor("INVITE", 2));
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(call->isEstablished());
    EXPECT_TRUE(peer.requests("BYE").empty());
    // Exactly the Retry-After time. The third INVITE is the second try, and its plain 500 ends the
    // call, reported as the far end's doing with that status.
    timers.advance(2s);
    ASSERT_TRUE(waitFor("INVITE", 3));
    ASSERT_TRUE(waitFor("BYE"));
    EXPECT_EQ(listener.callStates(call).back(), "ended/remote/500");
    EXPECT_TRUE(ua->calls().empty());
}
