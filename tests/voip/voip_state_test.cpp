/*
 * Checks the call state and the caller data store directly, without a controller. The first tests
 * build states from hand-made call records and derive new ones with copyWith(); all states derived
 * from one another share the same call maps, so a call inserted or ended through one shows in the
 * others too. The later tests cover the rounding of call durations and how the store turns numbers
 * into keys and merges repeated writes.
 */
#include "bloc/voip/voip_state.h"
#include "repositories/telephony_data_store_repository.h"
#include "support/fake_sip_stack.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

// Makes a call with two separate states: the controller's extended status and the stack's own
// state on the fake call. They are separate arguments because the waiting lists are tested with
// mixed pairs. The defaults describe a call in conversation.
std::shared_ptr<ExtendedCall> record(const QString &id, ExtendedCallStatuses status = ExtendedCallStatuses::progress,
                                     sip::SipCallStateKind stackState = sip::SipCallStateKind::confirmed)
{
    auto call = std::make_shared<ExtendedCall>();
    call->id = id;
    call->number = QStringLiteral("n-") + id;
    call->extendedStatus = status;
    auto stackCall = std::make_shared<FakeSipCall>(id, sip::SipCallDirection::incoming, call->number);
    stackCall->state.state = stackState;
    call->call = stackCall;
    return call;
}

// Keeps the order of the map, so comparing the result checks the order of the calls as well as
// which ones are there.
QStringList ids(const CallMap &calls)
{
    QStringList out;
    for (const auto &call : calls)
        out << call->id;
    return out;
}

} // namespace

TEST(VoIPState, CopyWithAppliesItsChangesInOrder)
{
    VoIPState state = VoIPState::initState();
    state.calls().insert(record("a"));
    state.calls().insert(record("b"));

    // A record change and the ringing map: "b" rings and becomes active.
    const VoIPState ringing = state.copyWith({.id = QStringLiteral("b"),
                                              .extendedStatus = ExtendedCallStatuses::incoming,
                                              .number = QStringLiteral("+48 600"),
                                              .callStart = 1234,
                                              .caller = TelephonyData{.clientId = QStringLiteral("client-7")},
                                              .callingCallId = QStringLiteral("b"),
                                              .activeCallId = QStringLiteral("b"),
                                              .previousActiveCallId = QStringLiteral("a")});
    const ExtendedCall *b = ringing.calls().find("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->extendedStatus, ExtendedCallStatuses::incoming);
    EXPECT_EQ(b->number, "+48 600");
    EXPECT_EQ(b->callStart, 1234);
    EXPECT_EQ(b->caller.clientId, "client-7");
    EXPECT_EQ(ids(ringing.callingCalls()), QStringList({"b"}));
    ASSERT_TRUE(ringing.activeCall);
    EXPECT_EQ(ringing.activeCall->id, "b");
    EXPECT_EQ(ringing.previousActiveCallId, "a");
    // The maps are shared: the earlier state shows the same calls.
    EXPECT_EQ(&state.calls(), &ringing.calls());
    // The ringing map is shared as well, so the older state now lists "b" although it was made
    // before "b" rang.
    EXPECT_EQ(ids(state.callingCalls()), QStringList({"b"}));

    // Ending: out of both maps; the active call stays the record it was.
    const VoIPState ended = ringing.copyWith({.endedCallId = QStringLiteral("b")});
    EXPECT_EQ(ids(ended.calls()), QStringList({"a"}));
    EXPECT_TRUE(ended.callingCalls().isEmpty());
    // Ending a call does not clear or replace the active one. Whoever ends the active call has to
    // choose its successor in a separate change.
    ASSERT_TRUE(ended.activeCall);
    EXPECT_EQ(ended.activeCall->id, "b");
    EXPECT_EQ(ended.previousActiveCallId, "a");

    // A new record joins the calls before the record changes apply, and may ring at once; the
    // account's site stays in every later state.
    const VoIPState dialling = ended.copyWith({.addedCall = record("c"),
                                               .id = QStringLiteral("c"),
                                               .extendedStatus = ExtendedCallStatuses::outgoing,
                                               .callingCallId = QStringLiteral("c"),
                                               .accountHost = QStringLiteral("shop.example.test")});
    // "c" comes after "a", which was there first, and "b" stays gone.
    EXPECT_EQ(ids(dialling.calls()), QStringList({"a", "c"}));
    EXPECT_EQ(dialling.calls().find("c")->extendedStatus, ExtendedCallStatuses::outgoing);
    EXPECT_EQ(ids(dialling.callingCalls()), QStringList({"c"}));
    // A copy with no changes keeps the account's site, unlike the deep-link mark and the transfer
    // failure status, which last for one state.
    EXPECT_EQ(dialling.copyWith({}).accountHost, "shop.example.test");
}

TEST(VoIPState, CopyWithEdgeCases)
{
    VoIPState state = VoIPState::initState();
    state.calls().insert(record("a"));
    // The common start for the rows: "a" is active and the deep-link mark is set, so each row can
    // show that the mark is dropped.
    const VoIPState active = state.copyWith({.activeCallId = QStringLiteral("a"), .isDeepLinkCall = true});
    EXPECT_TRUE(active.isDeepLinkCall);

    struct Case {
        const char *name;
        VoIPState::Changes changes;
        // Whether an active call remains after the change; only an unknown active id takes it
        // away.
        bool activeLeft;
    } cases[] = {
        {"unknown active id leaves no active call", {.activeCallId = QStringLiteral("zz")}, false},
        {"caller data without id changes no record", {.caller = TelephonyData{.clientId = QStringLiteral("c")}}, true},
        {"caller data of an unknown call changes no record",
         {.id = QStringLiteral("zz"), .caller = TelephonyData{.clientId = QStringLiteral("c")}},
         true},
        {"ending a ringing call only", {.endedCallingCallId = QStringLiteral("a")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VoIPState next = active.copyWith(c.changes);
        EXPECT_EQ(bool(next.activeCall), c.activeLeft);
        EXPECT_FALSE(next.isDeepLinkCall) << "the deep-link mark is not carried over";
        EXPECT_FALSE(next.transferFailureStatus);
        // Holds for every row: caller data without an id, or with an id that is not listed, must
        // not land on the one call there is.
        EXPECT_EQ(next.calls().find("a")->caller, TelephonyData{});
        EXPECT_EQ(next.calls().size(), 1);
        EXPECT_FALSE(next == active) << "every copy is a new state";
    }
    // An unknown id is an error here, while an unknown active id simply leaves no active call. A
    // call must be among the calls before it can ring.
    EXPECT_THROW(active.copyWith({.callingCallId = QStringLiteral("zz")}), std::logic_error);
}

TEST(VoIPState, WaitingCallsAndTheLimit)
{
    VoIPState state = VoIPState::initState();
    state.calls().insert(record("talking"));
    // A call in conversation is not waiting.
    EXPECT_TRUE(state.getWaitingCalls().isEmpty());

    state.calls().insert(record("held", ExtendedCallStatuses::progress, sip::SipCallStateKind::hold));
    state.calls().insert(record("ringing", ExtendedCallStatuses::incoming, sip::SipCallStateKind::initiation));
    state.calls().insert(record("dialling", ExtendedCallStatuses::outgoing, sip::SipCallStateKind::progress));
    // Held, ringing and dialling calls all count as waiting and come in the order they were
    // inserted, not sorted by id.
    EXPECT_EQ(ids(state.getWaitingCalls()), QStringList({"held", "ringing", "dialling"}));

    // This list is narrower than its name suggests: the ringing and dialling calls are left out
    // even though no call is active. Once the held call is itself the active one, nothing remains.
    EXPECT_EQ(ids(state.getWaitingCallsWithoutActive()), QStringList({"held"}));
    const VoIPState heldActive = state.copyWith({.activeCallId = QStringLiteral("held")});
    EXPECT_TRUE(heldActive.getWaitingCallsWithoutActive().isEmpty());

    EXPECT_FALSE(state.disableOutgoingCall()) << "4 calls";
    // Inserted straight into the shared map, so the same state object goes from four calls to
    // five, the point at which another outgoing call is blocked.
    state.calls().insert(record("fifth"));
    EXPECT_TRUE(state.disableOutgoingCall()) << "5 calls";
}

TEST(VoIPState, DurationRoundsToTheNearestSecond)
{
    VirtualClock clock;
    // Taken from the virtual clock, which stands still between this and the reads below, so values
    // on the edge such as 499 and 500 ms give the same result on every run.
    const qint64 now = clock.now().toMSecsSinceEpoch();
    ExtendedCall call;
    EXPECT_EQ(call.duration(clock), 0) << "no start yet";
    // Half a second rounds up: 61,600 ms gives 62 and 61,400 ms gives 61, while 499 ms is still 0
    // and 500 ms is already 1.
    const struct {
        qint64 agoMs;
        qint64 seconds;
    } cases[] = {{61'600, 62}, {61'400, 61}, {499, 0}, {500, 1}, {0, 0}};
    for (const auto &c : cases) {
        call.callStart = now - c.agoMs;
        EXPECT_EQ(call.duration(clock), c.seconds) << c.agoMs << " ms";
    }
}

// A number without letters is reduced to its digits. With two stars the key is what stands between
// them, so "*123*0441" gives 123; with one star it is what follows, so "12*34" gives 34. Text with
// letters is its own key, and even dashes and spaces stay in it.
TEST(TelephonyDataStore, KeysOfNumbers)
{
    const struct {
        const char *number;
        const char *key;
    } cases[] = {
        {"+48 (600) 123-45-67",
         "48600123456"
         "7"},
        {"48600123456"
         "7",
         "48600123456"
         "7"},
        {"*123*0441", "123"},
        {"*1230441", "1230441"},
        {"12*34", "34"},
        {"alice", "alice"},
        {"bob-2 ext", "bob-2 ext"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(telephonyDataKey(c.number), c.key) << c.number;
}

TEST(TelephonyDataStore, MergeRules)
{
    TelephonyDataStoreRepository store;
    // Never written: named by its key, not stored.
    EXPECT_EQ(store.getTelephonyData("+48 600"), (TelephonyData{{}, {}, {}, "48600", std::nullopt}));
    // Reading an unknown number makes up an answer but adds no entry.
    EXPECT_EQ(store.size(), 0);

    // A CRM name with organisations, then the controller's write for the same number (no letters).
    store.setTelephonyData("+48 600", {"", "", "", "Anna Nowak", QStringLiteral("Acme")});
    // The name in this write is only the number, so it does not replace the real name, and the
    // absent organisation does not erase the stored one. The client id and the other fields are
    // taken from the new write.
    store.setTelephonyData("48600", {"client-9", "", "201", "48600", std::nullopt});
    // Read through a third spelling of the number, which leads to the same key, 48600.
    EXPECT_EQ(store.getTelephonyData("48-600"), (TelephonyData{"client-9", "", "201", "Anna Nowak", "Acme"}));

    // A later call's start writes an empty client id again; the name stays.
    store.setTelephonyData("48600", {"", "", "", "48600", std::nullopt});
    EXPECT_EQ(store.getTelephonyData("48600").clientId, "");
    EXPECT_EQ(store.getTelephonyData("48600").name, "Anna Nowak");

    // A SIP user name keys itself and every write replaces the entry.
    store.setTelephonyData("alice", {"c1", "", "", "alice", QStringLiteral("Org")});
    // No merging here: the organisation from the first write is gone after the second, unlike with
    // a numeric key.
    store.setTelephonyData("alice", {"c2", "", "", "alice", std::nullopt});
    EXPECT_EQ(store.getTelephonyData("alice"), (TelephonyData{"c2", "", "", "alice", std::nullopt}));

    // Two entries are stored by now, one under 48600 and one under "alice", and both must go.
    store.clear();
    EXPECT_EQ(store.size(), 0);
}
