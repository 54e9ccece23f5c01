/*
 * Drives the call controller with queued events and reports from a fake SIP stack, then checks the
 * state it shows, the sound it plays and the operations recorded on the calls. Input goes in
 * through bloc->add() or the stack's report functions, and settle() or advance() delivers it
 * before the test reads state(). A call's number is "48600" followed by its id unless the test
 * passes one. Table tests drop the controller and build another for each row, while services such
 * as the signed-in user and the caller data cache belong to the fixture and carry over.
 */
#include "support/voip_fixture.h"

#include "app/app_deep_linking.h"
#include "app/app_routes.h"
#include "support/log_capture.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;
using Kind = sip::SipCallStateKind;

namespace {

// Gives each test a controller that is built and settled before the body runs. A test that needs
// other construction arguments, or a fresh start per table row, resets bloc, settles and builds
// again.
class VoIPBlocTest : public VoipFixture {
protected:
    void SetUp() override
    {
        makeBloc();
        settle();
    }
    // Asks the player of the controller currently in bloc, so after a rebuild it tells about the
    // new controller and not the one before.
    QString sounding() { return bloc->player().sounding(); }
};

} // namespace

TEST_F(VoIPBlocTest, ConnectsTheUserAgentAndStopsItAtClose)
{
    ASSERT_EQ(stacks.made.size(), 1u);
    EXPECT_TRUE(stack().started);
    EXPECT_EQ(stack().listeners.size(), 1u);
    // Something has to be in the cache before close(), or the size check at the end would pass
    // without any clearing.
    services.get<TelephonyDataStoreRepository>().setTelephonyData("600", {"c", "", "", "600", std::nullopt});

    bloc->close();
    EXPECT_TRUE(stack().stopped);
    EXPECT_EQ(services.get<TelephonyDataStoreRepository>().size(), 0);
}

// Follows one incoming call from ringing to conversation. While it rings it is in the ringing map
// and there is no active call; activity comes only from the switch event that the call bar sends
// before the accept.
TEST_F(VoIPBlocTest, AFirstIncomingCallRingsWithoutBecomingActive)
{
    auto call = newCall("a", true);
    EXPECT_EQ(statusOf("a"), ExtendedCallStatuses::incoming);
    EXPECT_TRUE(state().callingCalls().contains("a"));
    EXPECT_FALSE(state().activeCall);
    EXPECT_EQ(sounding(), "ringtone.mp3");
    EXPECT_TRUE(call->ops.isEmpty());
    // The size is asserted first because the next check indexes the list.
    ASSERT_EQ(system.notifications.shown.size(), 1u);
    EXPECT_EQ(system.notifications.shown[0],
              (std::pair<QString, QString>{"Dear Manager", "You have an incoming call from 48600a"}));
    EXPECT_EQ(services.get<TelephonyDataStoreRepository>().getTelephonyData("48600a").name, "48600a");

    // The manager takes it: the call bar makes it active and accepts it.
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("a")));
    bloc->add(AcceptCallControlVoIPEvent(QStringLiteral("a")));
    settle();
    // The answer goes out at once; the unhold of the switch and the accept's unmute follow.
    EXPECT_EQ(call->ops, QStringList({"answer", "unhold", "unmute 1 1"}));
    // This is empty until the call has been answered, so it is asserted before it is dereferenced.
    ASSERT_TRUE(call->answeredWith);
    EXPECT_FALSE(call->answeredWith->video);
    // Accepting sends the answer, and the stack's confirmed report completes it. After both, the
    // call must be in progress, out of the ringing map and no longer sounding the ringtone.
    stack().report(call, Kind::confirmed);
    settle();
    EXPECT_EQ(statusOf("a"), ExtendedCallStatuses::progress);
    EXPECT_EQ(activeId(), "a");
    EXPECT_TRUE(state().callingCalls().isEmpty());
    EXPECT_EQ(sounding(), "");
}

// Each row rebuilds the controller, brings up some calls, applies the user's settings and then
// lets one more call in. A refused call gets a single 486, and an accepted one rings with no
// operation sent to it.
TEST_F(VoIPBlocTest, IncomingCallsAreRefusedByTheDeclineRules)
{
    const struct {
        const char *name;
        std::optional<AppStatus> status; // none: nobody signed in
        // Four calls up still let a fifth one ring, while five calls up make the sixth be refused,
        // so the limit is five at once.
        int callsBefore;                 // answered calls already up
        // This matters only during a conversation: the first row has it on with no call up, and
        // the new call still rings.
        bool declineInbound;
        bool declined;
    } cases[] = {
        {"online, nothing else", AppStatus::online, 0, true, false},
        {"do not disturb", AppStatus::dnd, 0, false, true},
        {"do not disturb for an hour", AppStatus::dnd1h, 0, false, true},
        {"do not disturb all day", AppStatus::dnd1d, 0, false, true},
        {"nobody signed in", std::nullopt, 0, false, true},
        {"in conversation, decline while talking on", AppStatus::online, 1, true, true},
        {"in conversation, decline while talking off", AppStatus::online, 1, false, false},
        {"a fifth call", AppStatus::online, 4, false, false},
        {"a sixth call", AppStatus::online, 5, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bloc.reset();
        settle();
        // Puts back what the row before may have changed. After the "nobody signed in" row, for
        // example, there would otherwise be no user while the earlier calls are being set up.
        signIn(AppStatus::online);
        setDeclineInbound(false);
        makeBloc();
        settle();
        for (int i = 0; i < c.callsBefore; ++i)
            talkingCall(QStringLiteral("up%1").arg(i), false);
        // Silences whatever the earlier calls left playing, so that sounding() below speaks for
        // the new call alone.
        bloc->player().stop();
        // The setting and the status of the row are applied only now, so they bear on the new call
        // and not on the ones already up.
        setDeclineInbound(c.declineInbound);
        if (c.status)
            signIn(*c.status);
        else
            services.get<UserDataProvider>().clear();

        auto call = newCall("new", true);
        if (c.declined) {
            // The whole list is compared: one refusal and nothing before or after it.
            EXPECT_EQ(call->ops, QStringList({"terminate 486"}));
            EXPECT_EQ(sounding(), "") << "no ringtone for a refused call";
            // Only the incoming status is ruled out, because a refused call may stay listed until
            // the stack reports its end.
            EXPECT_NE(statusOf("new"), ExtendedCallStatuses::incoming);
        } else {
            EXPECT_TRUE(call->ops.isEmpty()) << call->ops.join(", ").toStdString();
            EXPECT_EQ(statusOf("new"), ExtendedCallStatuses::incoming);
            EXPECT_EQ(sounding(), "ringtone.mp3");
        }
    }
}

// Four calls are up when "b" is answered: "a" talking, "b" and "c" ringing in, "d" dialling out.
// Only "c" may be refused with 486; the direction of "d" spares it.
TEST_F(VoIPBlocTest, AnsweringHoldsTheConversationAndRefusesTheOthersWhenAsked)
{
    auto first = talkingCall("a", true);
    auto second = newCall("b", true);
    auto third = newCall("c", true);
    auto dialling = newCall("d", false);
    EXPECT_EQ(activeId(), "d") << "a call we place becomes active at once";
    EXPECT_TRUE(first->ops.contains("hold"));

    // Turned on only after "b" and "c" have arrived. Had it been on earlier, both would have been
    // refused on arrival because "a" was in conversation.
    setDeclineInbound(true);
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("b")));
    bloc->add(AcceptCallControlVoIPEvent(QStringLiteral("b")));
    settle();
    stack().report(second, Kind::confirmed);
    settle();
    EXPECT_EQ(activeId(), "b");
    EXPECT_TRUE(third->ops.contains("terminate 486")) << "still ringing in: refused";
    EXPECT_FALSE(dialling->ops.contains("terminate 486")) << "our own call still ringing out is left alone";
}

// The operation that ends the ringing call "r" depends on the state of the active call "a", not on
// that of "r". With "a" confirmed, "r" gets "hangup"; with "a" held, muted or ringing, it gets
// "terminate 486".
TEST_F(VoIPBlocTest, EndChoosesByTheActiveCallsLastReport)
{
    const struct {
        const char *name;
        Kind activeReport;
        const char *expected;
    } cases[] = {
        {"active confirmed: hang up", Kind::confirmed, "hangup"},
        {"active held: 486", Kind::hold, "terminate 486"},
        {"active muted: 486", Kind::muted, "terminate 486"},
        {"active ringing: 486", Kind::progress, "terminate 486"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bloc.reset();
        settle();
        makeBloc();
        settle();
        auto active = talkingCall("a", false);
        // Written straight into the fake call instead of being reported, so the controller
        // receives no event for it and has to read the state from the call when the end event
        // arrives.
        active->state.state = c.activeReport;
        auto ringing = newCall("r", true);
        bloc->add(EndCallControlVoIPEvent(QStringLiteral("r")));
        settle();
        // The list has exactly one entry, which also shows that "r" was not refused when it came
        // in.
        EXPECT_EQ(ringing->ops, QStringList({c.expected}));
    }

    // No active call at all and an unknown id: logged, nothing else.
    bloc.reset();
    settle();
    makeBloc();
    settle();
    LogCapture logs;
    bloc->add(EndCallControlVoIPEvent(QStringLiteral("ghost")));
    settle();
    // The message gives the id asked for and the number of calls listed at that moment, here none.
    EXPECT_EQ(logs.errors("VoIPBloc:EndCallControlVoIPEvent: id:ghost calls:0"), 1);
}

TEST_F(VoIPBlocTest, SwitchingTheActiveCall)
{
    LogCapture logs;
    // No call: nothing happens.
    const VoIPState before = state();
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("x")));
    settle();
    // A state made by copyWith() compares unequal even when nothing in it differs, so equality
    // here means that no new state replaced the old one.
    EXPECT_TRUE(state() == before);

    // One call: it is unheld.
    auto a = talkingCall("a", false);
    // Setting up a talking call may record operations of its own; clearing them lets the exact
    // comparison below cover the switch alone.
    a->ops.clear();
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("a")));
    settle();
    EXPECT_EQ(a->ops, QStringList({"unhold"}));

    // Two calls: the active one is held, the chosen one unheld, with its cached client id.
    auto b = talkingCall("b", false);
    EXPECT_EQ(activeId(), "b");
    // Stored under the number of "a", which is not active at this point, so the check below can
    // find the id on the call that the switch brings forward.
    services.get<TelephonyDataStoreRepository>().setTelephonyData("48600a", {"client-a", "", "", "48600a", {}});
    a->ops.clear();
    b->ops.clear();
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("a")));
    settle();
    EXPECT_EQ(b->ops, QStringList({"hold"}));
    EXPECT_EQ(a->ops, QStringList({"unhold"}));
    EXPECT_EQ(activeId(), "a");
    // The switch also records the call it left, here "b", as the previous active one.
    EXPECT_EQ(state().previousActiveCallId, "b");
    EXPECT_EQ(state().activeCall->caller.clientId, "client-a");

    // An unknown id: logged, the active call stays.
    bloc->add(ChangeActiveControlVoipEvent(QStringLiteral("ghost")));
    settle();
    EXPECT_EQ(activeId(), "a");
    EXPECT_EQ(logs.errors("VoIPBloc:ChangeActiveControlVoipEvent: id:ghost calls:2"), 1);
}

// The direction of the active call decides who sends the REFER: an outgoing active call leaves it
// to the held one, an incoming active call sends it itself. The other call is the one replaced.
// Its tags are used as they stand when it is outgoing and change places when it is incoming, as in
// the last row, where the held call gives "to-h" as the from tag and "from-h" as the to tag.
TEST_F(VoIPBlocTest, AttendedTransferPicksTheReplacedDialogAndTheSender)
{
    const struct {
        const char *name;
        bool heldIncoming;
        bool activeIncoming;
        const char *sender;   // "held" or "active"
        const char *replaced; // its remote user is the REFER's target
        const char *fromTag;
        const char *toTag;
    } cases[] = {
        {"both outgoing", false, false, "held", "active", "from-a", "to-a"},
        {"held incoming, active outgoing", true, false, "held", "active", "from-a", "to-a"},
        {"held outgoing, active incoming", false, true, "active", "held", "from-h", "to-h"},
        {"both incoming", true, true, "active", "held", "to-h", "from-h"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bloc.reset();
        settle();
        makeBloc();
        settle();
        auto held = talkingCall("h", c.heldIncoming);
        auto active = talkingCall("a", c.activeIncoming);
        EXPECT_EQ(activeId(), "a");
        // Putting the first call on hold and confirming both leaves operations behind, which would
        // spoil the exact comparisons below.
        held->ops.clear();
        active->ops.clear();

        bloc->add(AttendedTransferTheNumberVoipEvent{QStringLiteral("h")});
        settle();
        FakeSipCall &sender = QLatin1String(c.sender) == QLatin1String("held") ? *held : *active;
        // Comparing addresses picks whichever of the two calls is not the sender, so the table
        // needs to name only one side for the checks.
        FakeSipCall &replaced = &sender == held.get() ? *active : *held;
        EXPECT_EQ(sender.ops, QStringList({"session refer " + replaced.user}));
        ASSERT_TRUE(sender.replaces);
        EXPECT_EQ(*sender.replaces,
                  (sip::SipReplaces{.callId = replaced.sipCallId, .toTag = c.toTag, .fromTag = c.fromTag}));
        // The header is built from the user of the sending call, while the REFER's target comes
        // from the user of the replaced one.
        EXPECT_EQ(sender.extraHeaders, QStringList({"Referred-By:<sip:" + sender.user + "@pbx.example.test>"}));
        EXPECT_TRUE(replaced.ops.isEmpty());

        // Both calls end only once the far end accepts the REFER.
        sender.referResult(202);
        settle();
        // Either operation counts as ending the call, since which one is used depends on the state
        // of the active call; that choice has its own test.
        EXPECT_TRUE(held->ops.contains("hangup") || held->ops.contains("terminate 486"));
        EXPECT_TRUE(active->ops.contains("hangup") || active->ops.contains("terminate 486"));
    }
}

// An incoming held call with an outgoing active one makes the held call the sender, so the refusal
// is delivered on "held".
TEST_F(VoIPBlocTest, ARefusedAttendedTransferKeepsBothCallsAndSaysSo)
{
    auto held = talkingCall("h", true);
    auto active = talkingCall("a", false);
    bloc->add(AttendedTransferTheNumberVoipEvent{QStringLiteral("h")});
    settle();
    // Cleared after the REFER has gone out, so that the empty lists below mean that the refusal
    // ended neither call.
    held->ops.clear();
    active->ops.clear();
    int failures = 0;
    // The failure status lives in one published state only, so it is counted as states go by.
    QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [&] {
        if (bloc->state().transferFailureStatus == 603)
            ++failures;
    });
    held->referResult(603);
    settle();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(held->ops.isEmpty());
    EXPECT_TRUE(active->ops.isEmpty());
    EXPECT_EQ(state().calls().size(), 2);
    // A tick publishes another state, and the failure status is not carried into it.
    bloc->add(TickCallVoipEvent{});
    settle();
    EXPECT_FALSE(state().transferFailureStatus) << "said once";
}

// An outgoing call becomes active as soon as it is placed, so being active is not enough for a
// tone to be sent; the stack must have confirmed the call.
TEST_F(VoIPBlocTest, DtmfGoesOnlyToACallInConversation)
{
    auto dialling = newCall("d", false);
    bloc->add(SendDTMFVoipEvent{QStringLiteral("5")});
    settle();
    EXPECT_TRUE(dialling->ops.isEmpty());
    stack().report(dialling, Kind::confirmed);
    settle();
    // Drops what the confirmation recorded, leaving just the tone sent afterwards.
    dialling->ops.clear();
    bloc->add(SendDTMFVoipEvent{QStringLiteral("#")});
    settle();
    EXPECT_EQ(dialling->ops, QStringList({"dtmf #"}));
}

TEST_F(VoIPBlocTest, OutgoingCallSoundsAndABusyFarEnd)
{
    // This call stays up throughout, so that there is one to fall back on when the busy call goes.
    auto first = talkingCall("a", false);
    auto call = newCall("b", false);
    stack().report(call, Kind::progress, 183);
    settle();
    EXPECT_EQ(sounding(), "") << "early media plays the far end's own ringback";
    // A 180 that comes after a 183 still starts the local ringing sound.
    stack().report(call, Kind::progress, 180);
    settle();
    EXPECT_EQ(sounding(), "ringing.mp3");

    // The originator decides the sound: a 486 from the remote side plays the busy tone, while the
    // same code reported as local, further down, does not.
    stack().report(call, Kind::failed, 486, sip::SipOriginator::remote);
    settle();
    EXPECT_EQ(sounding(), "busy.wav");
    EXPECT_FALSE(state().calls().contains("b"));
    EXPECT_EQ(activeId(), "a") << "the oldest call left becomes active";

    // Refused with 486 by ourselves: an ordinary end.
    auto own = newCall("c", false);
    stack().report(own, Kind::failed, 486, sip::SipOriginator::local);
    settle();
    EXPECT_FALSE(state().calls().contains("c"));
    EXPECT_EQ(sounding(), "") << "no busy tone: the end stops the sound";
}

// The ringtone is stopped a fixed delay after a call ends, and only if nothing else is ringing by
// then. With "a" ended, the delay runs out while "b" still rings and the sound goes on; after "b"
// ends too, it stops.
TEST_F(VoIPBlocTest, EndingOneRingingCallNeverSilencesAnotherStillRinging)
{
    auto a = newCall("a", true);
    auto b = newCall("b", true);
    stack().report(a, Kind::ended);
    // No settle() is needed after the report, since advancing the time delivers it as well as
    // running out the delay.
    advance(VoIPBloc::kRingtoneStopDelay);
    EXPECT_EQ(sounding(), "ringtone.mp3") << "b still rings";
    stack().report(b, Kind::ended);
    advance(VoIPBloc::kRingtoneStopDelay);
    EXPECT_EQ(sounding(), "");
    EXPECT_TRUE(state().calls().isEmpty());
}

TEST_F(VoIPBlocTest, AFailingNotificationStillShowsTheCall)
{
    // Set before the call arrives, so that its notification is the one that fails. The error is
    // logged once and the call is listed as incoming all the same.
    system.notifications.failing = true;
    LogCapture logs;
    newCall("a", true);
    EXPECT_EQ(statusOf("a"), ExtendedCallStatuses::incoming);
    EXPECT_EQ(logs.errors("VoIPBloc:CallReportedVoipEvent: notification"), 1);
}

// The calls leave the state without waiting for the stack: no ended report is sent here, yet the
// list is empty after settle().
TEST_F(VoIPBlocTest, EndAllRemovesEveryCallAtOnceAndStopsTheTicker)
{
    auto a = talkingCall("a", false);
    auto b = newCall("b", true);
    auto c = newCall("c", false);
    int states = 0;
    // Counts published states, which is how the ticker shows itself from outside.
    QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [&] { ++states; });
    advance(1000ms);
    EXPECT_GT(states, 0) << "the ticker runs while calls exist";

    bloc->add(EndAllCallsVoIPEvent{});
    settle();
    EXPECT_TRUE(state().calls().isEmpty());
    EXPECT_TRUE(a->ops.contains("hangup") || a->ops.contains("terminate 486"));
    EXPECT_TRUE(b->ops.contains("terminate 486") || b->ops.contains("hangup"));
    // Reset after settle(), so that the states published by the ending itself are not taken for
    // ticks.
    states = 0;
    advance(5000ms);
    EXPECT_EQ(states, 0) << "no ticks without calls";
}

TEST_F(VoIPBlocTest, RegistrationFailures)
{
    // Anything but 409: one restart 60 s later, however many failures arrive meanwhile.
    stack().reportRegistration(sip::SipRegistrationStateKind::registrationFailed, 503);
    // A failure without a status code is treated like any other that is not 409. It adds no second
    // restart: at 59 s there is still one stack, at 60 s there are two, and 120 s later there are
    // still two.
    stack().reportRegistration(sip::SipRegistrationStateKind::registrationFailed);
    advance(59'000ms);
    EXPECT_EQ(stacks.made.size(), 1u);
    advance(1'000ms);
    ASSERT_EQ(stacks.made.size(), 2u);
    // The fixture keeps the replaced stack in its list, so it can be seen that the restart stopped
    // the old one.
    EXPECT_TRUE(stacks.made[0]->stopped);
    advance(120'000ms);
    EXPECT_EQ(stacks.made.size(), 2u);

    // Closed meanwhile: no restart.
    stack().reportRegistration(sip::SipRegistrationStateKind::registrationFailed, 403);
    bloc->close();
    // Twice the restart delay, so a restart that outlived close() would show up as a third stack.
    advance(120'000ms);
    EXPECT_EQ(stacks.made.size(), 2u);
}

// A 409 ends the session instead of scheduling a retry: the user is cleared, and waiting well past
// the 60 s delay builds no second stack.
TEST_F(VoIPBlocTest, AConflictSignsOut)
{
    stack().reportRegistration(sip::SipRegistrationStateKind::registrationFailed, 409);
    settle();
    EXPECT_FALSE(services.get<UserDataProvider>().getUser());
    advance(120'000ms);
    EXPECT_EQ(stacks.made.size(), 1u) << "no restart after a conflict";
}

TEST_F(VoIPBlocTest, TransportStatusAndTheStartLinksNumber)
{
    bloc.reset();
    settle();
    int asked = 0;
    // The callback supplies the number to dial at the start; the counter shows how often the
    // controller asks for it.
    makeBloc([&asked]() -> std::optional<QString> {
        ++asked;
        return QStringLiteral("+48600100200");
    });
    settle();
    stack().reportTransport(sip::SipTransportStateKind::connecting);
    settle();
    EXPECT_TRUE(stack().placed.isEmpty()) << "not while only connecting";
    // The first connection attempt already counts as connected, so nothing is shown as lost before
    // a connection has actually been lost.
    EXPECT_EQ(state().kamailioTransportStatus, KamailioTransportStatus::connected);

    stack().reportTransport(sip::SipTransportStateKind::disconnected, QStringLiteral("lost"));
    settle();
    EXPECT_EQ(state().kamailioTransportStatus, KamailioTransportStatus::disconnected);
    // Each reconnection attempt leaves it lost: the banner stays up until one succeeds.
    stack().reportTransport(sip::SipTransportStateKind::connecting);
    settle();
    EXPECT_EQ(state().kamailioTransportStatus, KamailioTransportStatus::disconnected);
    stack().reportTransport(sip::SipTransportStateKind::disconnected, sip::kSipCloseByLocal);
    stack().reportTransport(sip::SipTransportStateKind::connected);
    settle();
    // Dialling waits for the connected report. The number is fetched once, so a later reconnection
    // neither asks again nor dials again.
    EXPECT_EQ(stack().placed, QStringList({"+48600100200"}));
    stack().reportTransport(sip::SipTransportStateKind::connected);
    settle();
    EXPECT_EQ(stack().placed.size(), 1) << "dialled once";
    EXPECT_EQ(asked, 1);
}

namespace {

// Returns the same link however often it is asked, so the source itself does nothing to limit the
// dialling to one session.
class StartLinkSource final : public DeepLinkSource {
public:
    std::optional<QString> initialLink() const override { return QStringLiteral("tel:+48600100200"); }
};

} // namespace

// The start link's number is dialled after the first sign-in of the run only: signing out and in
// again builds a new call controller, which finds no start number left.
TEST_F(VoIPBlocTest, TheStartLinksNumberIsDialledAfterTheFirstSignInOnly)
{
    bloc.reset();
    settle();
    StartLinkSource source;
    // Done once, outside the loop, so the three sessions share a single start link.
    services.get<AppDeepLinking>().ensureInitialized(source);
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        // Uses the application's own builder instead of makeBloc(), because the way the start
        // number gets from the link service to the controller is what is being tested.
        bloc = buildVoIPBloc(services);
        settle();
        stack().reportTransport(sip::SipTransportStateKind::connected);
        settle();
        // Each session has a new stack with an empty list of placed calls. The first must hold the
        // number, and the second and third must hold nothing.
        EXPECT_EQ(stack().placed, session == 1 ? QStringList({"+48600100200"}) : QStringList());
        bloc.reset();
        settle();
    }
}

TEST_F(VoIPBlocTest, DeepLinkNumbersWhileRunning)
{
    bloc->handleDeepLinkNumber(QStringLiteral("600"));
    settle();
    EXPECT_EQ(stack().placed, QStringList({"600"}));
    // Placing a call only records the number on the fake stack; the test reports the outgoing call
    // itself, and the state made for it carries the deep-link mark.
    auto call = newCall("d", false);
    EXPECT_TRUE(state().isDeepLinkCall);
    bloc->close();
    // A number that arrives after close() is dropped, so the count of placed calls stays at one.
    bloc->handleDeepLinkNumber(QStringLiteral("700"));
    settle();
    EXPECT_EQ(stack().placed.size(), 1);
}

TEST_F(VoIPBlocTest, ACallPlacedForAVisitorKeepsItsClientId)
{
    // The client id comes with the request, before any call exists, and has to be kept until the
    // stack reports the outgoing call to that number.
    bloc->add(CallTheNumberVoipEvent{QStringLiteral("48600v"), QStringLiteral("visitor-7")});
    settle();
    EXPECT_EQ(stack().placed, QStringList({"48600v"}));
    newCall("v", false);
    ASSERT_TRUE(state().activeCall);
    EXPECT_EQ(state().activeCall->caller.clientId, "visitor-7");
    // An incoming call from the same number starts without it.
    stack().report(std::make_shared<FakeSipCall>("w", sip::SipCallDirection::incoming, "48600v"), Kind::initiation);
    settle();
    EXPECT_EQ(state().calls().find("w")->caller.clientId, "");
}

// The event names the number it expects to replace. "other" does not match the active call's
// 48600a and changes nothing; the second event matches, and its text becomes the number.
TEST_F(VoIPBlocTest, TheActiveCallsNumberAfterATransfer)
{
    talkingCall("a", false);
    bloc->add(SetActiveCallNumberAfterTransferEvent{QStringLiteral("other"), QStringLiteral("new")});
    settle();
    EXPECT_EQ(state().activeCall->number, "48600a");
    bloc->add(SetActiveCallNumberAfterTransferEvent{QStringLiteral("48600a"), QStringLiteral("Transferred 700")});
    settle();
    EXPECT_EQ(state().activeCall->number, "Transferred 700");
}

namespace {

// The calls as a view sees them in a state ("id number status name" each).
QStringList seenCalls(const VoIPState &state)
{
    QStringList out;
    for (const auto &call : state.calls())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(call->id, call->number, toString(call->extendedStatus), call->caller.name);
    return out;
}

} // namespace

TEST_F(VoIPBlocTest, EveryChangeOfTheCallsIsPublishedAndTheStacksReportsWaitTheirTurn)
{
    QStringList seen;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [&] { seen = seenCalls(state()); });
    // Compares the calls as last published with the calls as they are now. A change made to a
    // record without publishing a state afterwards makes the two differ.
    const auto publishedAsTheyAre = [&] { return seen == seenCalls(state()); };

    // A report changes nothing until the controller takes it from its queue.
    auto ringing = std::make_shared<FakeSipCall>("r", sip::SipCallDirection::incoming, "48600r");
    stack().report(ringing, Kind::initiation);
    EXPECT_TRUE(state().calls().isEmpty());
    settle();
    EXPECT_EQ(seen, QStringList({"r 48600r incoming 48600r"}));

    // Each step below changes the calls; a view rendering on state changes is never behind.
    setDeclineInbound(true);
    talkingCall("a", false);
    EXPECT_TRUE(publishedAsTheyAre());
    newCall("d", true); // refused while talking: it stays listed until the stack reports its end
    EXPECT_TRUE(publishedAsTheyAre());
    bloc->add(SetActiveCallNumberAfterTransferEvent{QStringLiteral("48600a"), QStringLiteral("700")});
    settle();
    EXPECT_TRUE(publishedAsTheyAre());
    // The call took the number 700 in the step before, so data stored under 700 must reach it and
    // be published.
    services.get<TelephonyDataStoreRepository>().setTelephonyData("700", {"", "", "", "Anna Nowak", std::nullopt});
    settle();
    EXPECT_TRUE(publishedAsTheyAre());
    // Looks for the actual text too, since the comparison alone would also hold if the cache write
    // had changed nothing.
    EXPECT_TRUE(seen.contains("a 700 progress Anna Nowak")) << seen.join(", ").toStdString();
    stack().report(ringing, Kind::ended);
    settle();
    EXPECT_TRUE(publishedAsTheyAre());
    EXPECT_FALSE(state().calls().contains("r"));
}

TEST_F(VoIPBlocTest, TheCallsCarryWhatTheCallerDataCacheKnows)
{
    auto &cache = services.get<TelephonyDataStoreRepository>();
    cache.setTelephonyData("48600100", {"", "", "", "Anna Nowak", QStringLiteral("Acme")});
    newCall("a", true, "48600100");
    // This pointer is read again after later events, which works because the record is updated in
    // place and stays in the call list throughout.
    const ExtendedCall *a = state().calls().find("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->caller.name, "Anna Nowak") << "a name known before the call rings";
    EXPECT_EQ(a->caller.organizations, "Acme");

    // The notification channel's data and a CRM name that arrive later reach the ringing call.
    bloc->add(SetClientDataFromTelephonyEvent{QStringLiteral("48600100"), QStringLiteral("GA1.2.3"), QString(),
                                              QStringLiteral("380441234567")});
    settle();
    // The event brings the ids but neither a name nor an organisation, so both must survive from
    // the cache entry written before the call.
    EXPECT_EQ(a->caller, (TelephonyData{"GA1.2.3", "", "380441234567", "Anna Nowak", QStringLiteral("Acme")}));
    cache.setTelephonyData("48600100", {"GA1.2.3", "", "380441234567", "Ewa Kowalska", std::nullopt});
    settle();
    EXPECT_EQ(a->caller.name, "Ewa Kowalska");
}
