/*
 * Places calls between two or three of our user agents through a real Kamailio, with fake media,
 * and checks what each side logs and receives. A test registers its agents, sets up calls by hand
 * or with connect(), acts on one side and waits for the effect on the other. States are logged as
 * name/originator/status, so "failed/remote/487" means that the other side ended the attempt with
 * 487. Events and received messages pile up through a test, so checks on a later call or reconnect
 * have to allow for the earlier ones.
 */
#include "sip/sip_sdp.h"
#include "sip/sip_transport.h"

#include "sip_kamailio_agent.h"
#include "support/wait.h"

#include <tuple>

using namespace merrow;
using namespace merrow::sip;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Calls between our own user agents, registered to a real Kamailio over WSS.
class SipCallKamailio : public KamailioTest {
protected:
    KamailioAgent alice;
    KamailioAgent bob;
    KamailioAgent carol;

    void TearDown() override
    {
        // The logs are long, so they are printed for failed tests alone, with each line cut to
        // 1500 characters.
        if (HasFailure())
            for (auto *agent : {&alice, &bob, &carol})
                for (const QString &line : agent->log)
                    std::cerr << "["
                              << (agent == &alice     ? "alice"
                                      : agent == &bob ? "bob"
                                                      : "carol")
                              << "] " << line.left(1500).toStdString() << "\n";
        KamailioTest::TearDown();
    }

    // A name that is not among the harness's default users starts nothing, and the wait for its
    // registration then fails.
    void startAgents(std::initializer_list<std::pair<KamailioAgent *, QString>> agents)
    {
        for (const auto &[agent, user] : agents) {
            for (const auto &u : KamailioHarness::defaultUsers())
                if (u.name == user)
                    agent->start(*kamailio, u.name, u.password);
        }
        // Waiting comes after all agents have started, so they register side by side. A failed
        // ASSERT here leaves just this helper; the calling test runs on.
        for (const auto &[agent, user] : agents)
            ASSERT_TRUE(waitUntilRegistered({agent})) << user.toStdString() << " did not register";
    }

    static bool waitForState(KamailioAgent &agent, SipCall *call, SipCallStateKind kind)
    {
        return waitUntil([&] { return agent.listener.hasCallState(call, kind); }, kNetworkWait);
    }
    // The newest incoming call of an agent, once it rings.
    static SipCall *waitForIncoming(KamailioAgent &agent, std::size_t alreadySeen = 0)
    {
        SipCall *call = nullptr;
        waitUntil(
            [&] {
                // Counted afresh on each poll, over incoming calls in the order they came. With
                // alreadySeen 1, the first event brings seen to 1 and is passed over; the second
                // brings it to 2 and is taken. If several are new the last one wins, and on a
                // timeout the result is null.
                std::size_t seen = 0;
                for (const auto &e : agent.listener.callEvents) {
                    if (e.state.state == SipCallStateKind::initiation && e.direction == SipCallDirection::incoming
                        && ++seen > alreadySeen)
                        call = e.call;
                }
                return call != nullptr;
            },
            kNetworkWait);
        return call;
    }
    // Alice calls bob, bob answers: both calls, once both sides are confirmed.
    std::pair<SipCall *, SipCall *> connect(KamailioAgent &from, KamailioAgent &to, const QString &target)
    {
        // Counted before dialling, so that the wait below cannot take an earlier call for the new
        // one.
        const auto incomingBefore = static_cast<std::size_t>(
            std::count_if(to.listener.callEvents.begin(), to.listener.callEvents.end(), [](const auto &e) {
                return e.state.state == SipCallStateKind::initiation && e.direction == SipCallDirection::incoming;
            }));
        SipCall *out = from.ua->call(target);
        // A call that could not be placed skips the network wait, and the caller gets two nulls.
        SipCall *in = out ? waitForIncoming(to, incomingBefore) : nullptr;
        if (!in)
            return {nullptr, nullptr};
        in->answer();
        // Both sides are needed: the caller is confirmed when it acknowledges the 200, the callee
        // only when that ACK has arrived.
        if (!waitForState(from, out, SipCallStateKind::confirmed) || !waitForState(to, in, SipCallStateKind::confirmed))
            return {nullptr, nullptr};
        return {out, in};
    }
};

} // namespace

TEST_F(SipCallKamailio, CallRingsIsAnsweredAndEndsByByeFromEitherSide)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    SipCall *out = alice.ua->call("bob");
    ASSERT_NE(out, nullptr);
    SipCall *in = waitForIncoming(bob);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->remoteUser(), "alice");
    EXPECT_EQ(in->remoteDisplayName(), "alice");
    // Bob must not answer before the 180 has reached alice, or the progress entry could be missing
    // from the exact list below.
    ASSERT_TRUE(waitUntil([&] { return alice.listener.hasCallState(out, SipCallStateKind::progress); }, kNetworkWait));
    in->answer();
    ASSERT_TRUE(waitForState(alice, out, SipCallStateKind::confirmed));
    ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::confirmed));
    // Alice confirms locally, by sending the ACK, while bob's confirmation is remote, as he
    // receives it. The 180 appears in her list alone.
    EXPECT_EQ(alice.listener.callStates(out),
              (std::vector<std::string>{"initiation/local/0", "progress/remote/180", "accepted/remote/200",
                                        "confirmed/local/0"}));
    EXPECT_EQ(bob.listener.callStates(in),
              (std::vector<std::string>{"initiation/remote/0", "accepted/local/200", "confirmed/remote/0"}));
    // Both sides name the same dialog: the callee's tag is the To tag of both.
    EXPECT_EQ(out->session().callId(), in->session().callId());
    EXPECT_EQ(out->session().fromTag(), in->session().fromTag());
    EXPECT_EQ(out->session().toTag(), in->session().toTag());
    // The first session of alice's engine has the id 1000, so this shows that her offer reached
    // bob unchanged.
    EXPECT_EQ(bob.media.last()->remoteSdp, cannedSdp("1000"));

    in->hangup();
    ASSERT_TRUE(waitForState(alice, out, SipCallStateKind::ended));
    EXPECT_EQ(alice.listener.callStates(out).back(), "ended/remote/0");
    EXPECT_EQ(bob.listener.callStates(in).back(), "ended/local/0");

    // And the other way round: the caller hangs up.
    auto [out2, in2] = connect(alice, bob, "bob");
    ASSERT_NE(out2, nullptr);
    out2->hangup();
    ASSERT_TRUE(waitForState(bob, in2, SipCallStateKind::ended));
    EXPECT_EQ(bob.listener.callStates(in2).back(), "ended/remote/0");
}

TEST_F(SipCallKamailio, CancelBeforeAnswerGives487AndBusyArrivesAs486FromTheRemote)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    SipCall *out = alice.ua->call("bob");
    SipCall *in = waitForIncoming(bob);
    ASSERT_NE(in, nullptr);
    // SIP lets a CANCEL go out only after a provisional response, so the hangup waits for the 180.
    ASSERT_TRUE(waitUntil([&] { return alice.listener.hasCallState(out, SipCallStateKind::progress); }, kNetworkWait));
    out->hangup();
    ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::failed));
    EXPECT_EQ(bob.listener.callStates(in).back(), "failed/remote/487");
    EXPECT_EQ(alice.listener.callStates(out).back(), "failed/local/0");
    // The cancelled INVITE still gets its own final response. Alice's call has already failed
    // locally by then, so the 487 is looked for among the received messages, not in her call
    // states.
    ASSERT_TRUE(waitUntil([&] { return alice.receivedStatusCount(487) == 1; }, kNetworkWait));

    SipCall *out2 = alice.ua->call("bob");
    // The cancelled call is still in bob's event list, so one incoming call has to be skipped.
    SipCall *in2 = waitForIncoming(bob, 1);
    ASSERT_NE(in2, nullptr);
    SipTerminateOptions busy;
    busy.statusCode = 486;
    // The call is not yet answered, so ending it with a status sends that status as the final
    // response to the INVITE.
    in2->session().terminate(busy);
    ASSERT_TRUE(waitForState(alice, out2, SipCallStateKind::failed));
    EXPECT_EQ(alice.listener.callStates(out2).back(), "failed/remote/486");
    EXPECT_EQ(bob.listener.callStates(in2).back(), "failed/local/486");
}

TEST_F(SipCallKamailio, HoldAndUnholdAreSeenByBothSides)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    // Plain variables, not a structured binding: lambdas below capture them (clang 14 can't capture bindings).
    SipCall *out = nullptr;
    SipCall *in = nullptr;
    std::tie(out, in) = connect(alice, bob, "bob");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->hold());
    ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::hold));
    EXPECT_EQ(bob.listener.callStates(in).back(), "hold/remote/0");
    EXPECT_EQ(alice.listener.callStates(out).back(), "hold/local/0");
    EXPECT_TRUE(in->isRemoteHold());
    // The three are the answers to alice's REGISTER, INVITE and hold. The last must be in before
    // the unhold, because a dialog takes no new re-INVITE while one is open.
    ASSERT_TRUE(waitUntil([&] { return alice.receivedStatusCount(200) >= 3; }, kNetworkWait));

    ASSERT_TRUE(out->unhold());
    ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::unhold));
    EXPECT_EQ(bob.listener.callStates(in).back(), "unhold/remote/0");
    EXPECT_FALSE(in->isRemoteHold());

    // The callee holds too: its re-INVITE goes the other way through the proxy.
    ASSERT_TRUE(waitUntil([&] { return in->isEstablished() && out->isEstablished(); }, kNetworkWait));
    // The condition is never true, so this simply runs the event loop for 200 ms and lets late
    // messages of the unhold, such as its ACK, arrive before bob sends his own re-INVITE.
    waitUntil([] { return false; }, 200ms);
    ASSERT_TRUE(in->hold());
    // Alice's log already has a hold entry from her own hold, so the last entry is compared whole,
    // with its remote originator.
    ASSERT_TRUE(waitUntil([&] { return alice.listener.callStates(out).back() == "hold/remote/0"; }, kNetworkWait));
    EXPECT_TRUE(out->isEstablished());
    EXPECT_TRUE(in->isEstablished());
}

TEST_F(SipCallKamailio, BlindTransferSendsTheExactReferToAndTheFarEndDeclines)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    auto [out, in] = connect(alice, bob, "bob");
    ASSERT_NE(out, nullptr);
    // No SIP status is negative, so -1 means that the answer to the REFER has not come yet.
    int result = -1;
    SipReferOptions options;
    options.onResult = [&](int status) { result = status; };
    ASSERT_TRUE(out->refer("carol", options));
    ASSERT_TRUE(waitUntil([&] { return result != -1; }, kNetworkWait));
    EXPECT_EQ(result, 603);
    const auto refers = bob.receivedRequests("REFER");
    ASSERT_EQ(refers.size(), 1u);
    // The short name given to refer() has to arrive as the full SIP URI in angle brackets.
    EXPECT_EQ(refers[0].header(SipHeaderId::referTo), "<" + kamailio->sipUri("carol").toStdString() + ">");
    EXPECT_EQ(bob.listener.callStates(in).back(), "refer/remote/0");
    // A declined transfer leaves the call as it was.
    EXPECT_TRUE(out->isEstablished());
    EXPECT_TRUE(in->isEstablished());
}

TEST_F(SipCallKamailio, AttendedTransferSendsReplacesAndReferredBy)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}, {&carol, "carol"}});
    auto [toBob, bobsCall] = connect(alice, bob, "bob");
    ASSERT_NE(toBob, nullptr);
    ASSERT_TRUE(toBob->hold());
    auto [toCarol, carolsCall] = connect(alice, carol, "carol");
    ASSERT_NE(toCarol, nullptr);

    // Both outgoing: the active call (to carol) is replaced, the held one (to bob) sends the REFER.
    SipSession &replaced = toCarol->session();
    SipReferOptions options;
    // The tags are named from the view of carol, who receives the Replaces. Alice placed this
    // call, so carol's own tag is the To tag and goes first, and alice's tag is the From tag.
    options.replaces = SipReplaces{replaced.callId(), replaced.toTag(), replaced.fromTag()};
    options.extraHeaders << "Referred-By:<sip:" + toBob->session().remoteUser() + "@sip.merrow.test>";
    int result = -1;
    options.onResult = [&](int status) { result = status; };
    // The REFER travels in the held dialog to bob and names carol as the target, while the
    // Replaces points at alice's other call.
    ASSERT_TRUE(toBob->session().refer(replaced.remoteUser(), options));
    ASSERT_TRUE(waitUntil([&] { return result != -1; }, kNetworkWait));

    const auto refers = bob.receivedRequests("REFER");
    ASSERT_EQ(refers.size(), 1u);
    // The Replaces sits inside the URI as a header, so its separators must be encoded: ";to-tag="
    // becomes "%3Bto-tag%3D". Left plain, they would be read as part of the URI itself.
    const QString replaces =
        QUrl::toPercentEncoding(replaced.callId() + ";to-tag=" + replaced.toTag() + ";from-tag=" + replaced.fromTag());
    EXPECT_EQ(QString::fromStdString(std::string(refers[0].header(SipHeaderId::referTo))),
              "<" + kamailio->sipUri("carol") + "?Replaces=" + replaces + ">");
    EXPECT_EQ(refers[0].header(SipHeaderId::referredBy), "<sip:bob@sip.merrow.test>");
    // Carol's side of the replaced dialog has the tags the Replaces names.
    EXPECT_EQ(carolsCall->session().toTag(), replaced.toTag());
    EXPECT_EQ(carolsCall->session().fromTag(), replaced.fromTag());
    // Declined (our user agents do not take transfers): nothing ends.
    EXPECT_EQ(result, 603);
    EXPECT_TRUE(toBob->isEstablished());
    EXPECT_TRUE(toCarol->isEstablished());
}

TEST_F(SipCallKamailio, ASixthParallelCallStillSignals)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    std::vector<std::pair<SipCall *, SipCall *>> calls;
    for (int i = 0; i < 6; ++i) {
        // No call is ended in this loop, so all six are open together. connect() finds the right
        // one each time because it first counts the incoming calls bob has already seen, from 0 in
        // the first round to 5 in the last.
        calls.push_back(connect(alice, bob, "bob"));
        ASSERT_NE(calls.back().first, nullptr) << "call " << i + 1;
    }
    EXPECT_EQ(alice.ua->calls().size(), 6u);
    EXPECT_EQ(bob.ua->calls().size(), 6u);
    // Being confirmed is not enough: the sixth call must also carry a request within its dialog.
    ASSERT_TRUE(calls[5].first->hold());
    ASSERT_TRUE(waitForState(bob, calls[5].second, SipCallStateKind::hold));
    for (auto &[out, in] : calls) {
        out->hangup();
        ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::ended));
    }
    EXPECT_TRUE(bob.ua->calls().empty());
}

TEST_F(SipCallKamailio, CallSurvivesADroppedWebSocket)
{
    startAgents({{&alice, "alice"}, {&bob, "bob"}});
    auto [out, in] = connect(alice, bob, "bob");
    ASSERT_NE(out, nullptr);
    // The count covers the whole test, so a new registration shows as growth over this number.
    const int registeredBefore = alice.listener.count(SipRegistrationStateKind::registered);

    alice.ua->transport()->abortConnection();
    // Checked without a wait: the disconnect has to be reported by the time abortConnection()
    // returns.
    ASSERT_TRUE(alice.listener.lastTransportIs(SipTransportStateKind::disconnected));
    // The reconnect delay runs on alice's virtual timers, but the new connection and REGISTER need
    // real time. Each round therefore steps one virtual second and then gives the network up to
    // 500 ms; five rounds cover delays of up to 5 s.
    for (int i = 0; i < 5 && alice.listener.count(SipRegistrationStateKind::registered) == registeredBefore; ++i) {
        alice.timers.advance(1s);
        waitUntil([&] { return alice.listener.count(SipRegistrationStateKind::registered) > registeredBefore; }, 500ms);
    }
    ASSERT_GT(alice.listener.count(SipRegistrationStateKind::registered), registeredBefore);
    // The target refresh reached bob over the new connection.
    ASSERT_TRUE(waitUntil([&] { return bob.receivedRequests("INVITE").size() == 2; }, kNetworkWait));
    // Four answers are two REGISTERs, the INVITE and the refresh. Waiting for the last keeps the
    // hold below from starting while the refresh is still open.
    ASSERT_TRUE(waitUntil([&] { return alice.receivedStatusCount(200) >= 4; }, kNetworkWait));
    EXPECT_TRUE(out->isEstablished());
    EXPECT_TRUE(in->isEstablished());

    // In-dialog requests work both ways on the new connection.
    ASSERT_TRUE(out->hold());
    ASSERT_TRUE(waitForState(bob, in, SipCallStateKind::hold));
    // Bob hangs up this time, so his BYE has to find alice over the connection she opened after
    // the drop.
    in->hangup();
    ASSERT_TRUE(waitForState(alice, out, SipCallStateKind::ended));
    EXPECT_EQ(alice.listener.callStates(out).back(), "ended/remote/0");
}
