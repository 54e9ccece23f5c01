// Which call bars show for which calls, how high they are, and what they say.
#include "bloc/voip/call_bar_layout.h"
#include "core/translations.h"
#include "models/helpers/transformer_helper.h"
#include "support/fake_sip_stack.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace merrow;
using namespace merrow::test;

namespace {

using Status = ExtendedCallStatuses;

// A call on hold keeps Status::progress and differs only by held. Ringing is marked apart from the
// status too, so a row can pair it with progress or ended.
struct CallSetup {
    const char *id;
    Status status;
    bool ringing = false; // among the calls still ringing
    bool held = false;    // the stack's last report is hold
};

// Builds the state a row describes. Ids have to differ within one list because tests find calls by
// id; activeId names one of the listed calls, and null leaves no active call.
VoIPState stateOf(const std::vector<CallSetup> &calls, const char *activeId)
{
    VoIPState state = VoIPState::initState();
    for (const CallSetup &setup : calls) {
        auto call = std::make_shared<ExtendedCall>();
        call->id = QString::fromLatin1(setup.id);
        call->number = QStringLiteral("48600") + call->id;
        call->extendedStatus = setup.status;
        // The fake's direction is incoming even for outgoing calls, so expectations for those rest
        // on extendedStatus.
        auto stackCall = std::make_shared<FakeSipCall>(call->id, sip::SipCallDirection::incoming, call->number);
        if (setup.held)
            stackCall->state.state = sip::SipCallStateKind::hold;
        call->call = stackCall;
        state.calls().insert(call);
        if (setup.ringing)
            state = state.copyWith({.callingCallId = call->id});
    }
    // Set after the loop, when the listed calls are in the state and the id has a record to match;
    // tests later read that record through state.activeCall.
    if (activeId)
        state = state.copyWith({.activeCallId = QString::fromLatin1(activeId)});
    return state;
}

// Turns an empty slot into "-", so rows state it as text and a mismatch prints ids instead of
// pointers.
QString idOf(const std::shared_ptr<ExtendedCall> &call)
{
    return call ? call->id : QStringLiteral("-");
}

struct LayoutCase {
    const char *name;
    std::vector<CallSetup> calls;
    const char *active; // null: no active call
    // True in the main page rows, false in the call screen rows, where the active call gets no bar
    // of its own.
    bool showActive;
    // Expected: the call of each slot ("-" for none), the waiting count (0: no waiting bar), height.
    const char *activeBar;
    // An unanswered active call belongs here and not in activeBar: outgoing call 4 is active and
    // still fills this slot on the main page.
    const char *ringingBar;
    // The active call is not counted: with 1 in conversation, 2 held and 3 ringing the count is 2.
    int waiting;
    const char *heldRow;
    // Each bar shown adds 60: conversation 1 plus held call 2 gives 120 on the main page, and 60
    // on the call screen, where only the held row remains.
    int height;
};

const CallSetup kTalking{"1", Status::progress};
const CallSetup kHeld{"2", Status::progress, false, true};
const CallSetup kRingingIn{"3", Status::incoming, true};

// A single other call gets its own ringing bar or held row. From two on, those slots stay empty
// and one waiting bar stands for them: calls 2 and 3 beside conversation 1 give 60 + 60 = 120, not
// 180.
const std::vector<LayoutCase> kLayoutCases = {
    {"nothing", {}, nullptr, true, "-", "-", 0, "-", 0},
    {"one incoming alone, main page", {kRingingIn}, nullptr, true, "-", "3", 0, "-", 60},
    {"one incoming alone, call screen", {kRingingIn}, nullptr, false, "-", "-", 0, "-", 0},
    {"one incoming shown as active, main page", {kRingingIn}, "3", true, "-", "3", 0, "-", 60},
    {"one incoming shown as active, call screen", {kRingingIn}, "3", false, "-", "-", 0, "-", 0},
    {"outgoing alone, main page", {{"4", Status::outgoing, true}}, "4", true, "-", "4", 0, "-", 60},
    {"outgoing alone, call screen", {{"4", Status::outgoing, true}}, "4", false, "-", "-", 0, "-", 0},
    {"conversation alone, main page", {kTalking}, "1", true, "1", "-", 0, "-", 60},
    {"conversation alone, call screen", {kTalking}, "1", false, "-", "-", 0, "-", 0},
    {"conversation + incoming, main page", {kTalking, kRingingIn}, "1", true, "1", "3", 0, "-", 120},
    {"conversation + incoming, call screen", {kTalking, kRingingIn}, "1", false, "-", "3", 0, "-", 60},
    {"conversation + held, main page", {kTalking, kHeld}, "1", true, "1", "-", 0, "2", 120},
    {"conversation + held, call screen", {kTalking, kHeld}, "1", false, "-", "-", 0, "2", 60},
    {"conversation + held + ringing, main page", {kTalking, kHeld, kRingingIn}, "1", true, "1", "-", 2, "-", 120},
    {"conversation + held + ringing, call screen", {kTalking, kHeld, kRingingIn}, "1", false, "-", "-", 2, "-", 60},
    {"conversation + two held",
     {kTalking, kHeld, {"5", Status::progress, false, true}},
     "1",
     true,
     "1",
     "-",
     2,
     "-",
     120},
    {"two ringing in, nothing active",
     {kRingingIn, {"6", Status::incoming, true}},
     nullptr,
     true,
     "-",
     "-",
     2,
     "-",
     60},
    {"placing a second call while the first is held, main page",
     {kHeld, {"4", Status::outgoing, true}},
     "4",
     true,
     "-",
     "4",
     0,
     "2",
     120},
    {"placing a second call while the first is held, call screen",
     {kHeld, {"4", Status::outgoing, true}},
     "4",
     false,
     "-",
     "-",
     0,
     "2",
     60},
    {"a ringing call that was answered meanwhile has no ringing bar",
     {{"7", Status::progress, true}},
     "7",
     true,
     "7",
     "-",
     0,
     "-",
     60},
    {"an ended call still listed as ringing has no ringing bar",
     {{"8", Status::ended, true}},
     nullptr,
     true,
     "-",
     "-",
     0,
     "-",
     0},
};

} // namespace

// The height is checked twice, because computeBarLayout and
// getCallWaitingCallListCallBarViewHeight have to give the same value for the same state.
TEST(CallBarLayout, ShowsTheBarsOfEachCombinationOfCallsAsHighAsTheyAre)
{
    for (const LayoutCase &c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        const VoIPState state = stateOf(c.calls, c.active);
        const CallBarLayout layout = computeBarLayout(state, c.showActive);
        EXPECT_EQ(idOf(layout.activeBar), c.activeBar);
        EXPECT_EQ(idOf(layout.ringingBar), c.ringingBar);
        EXPECT_EQ(layout.waitingBar, c.waiting > 0);
        EXPECT_EQ(layout.waitingCount, c.waiting);
        EXPECT_EQ(idOf(layout.heldRow), c.heldRow);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(getCallWaitingCallListCallBarViewHeight(state, c.showActive), c.height);
    }
}

// A transfer needs an active call in conversation, a held call and nothing ringing. Each false
// case breaks one condition: call 3 rings as well, active call 4 is still unanswered, or no call
// is active.
TEST(CallBarLayout, TransferToTheHeldCallOnlyWhileTalkingAndNothingRings)
{
    EXPECT_TRUE(canTransferToHeld(stateOf({kTalking, kHeld}, "1")));
    EXPECT_FALSE(canTransferToHeld(stateOf({kTalking, kHeld, kRingingIn}, "1")));
    EXPECT_FALSE(canTransferToHeld(stateOf({{"4", Status::outgoing, true}, kHeld}, "4")));
    EXPECT_FALSE(canTransferToHeld(stateOf({kHeld}, nullptr)));
}

// The number passed after the clock limits the status text: a longer text is cut to that many
// characters and "..." is appended.
TEST(CallBarTexts, SayWhatEachCallIsDoingAndForHowLong)
{
    VirtualClock clock;
    const VoIPState state = stateOf({kTalking, kHeld, kRingingIn, {"4", Status::outgoing, true}}, "1");
    const qint64 now = clock.now().toMSecsSinceEpoch();
    // 65,000 ms before now is 1 minute 5 seconds, the duration expected below. The start and the
    // texts use the same clock, so the difference is exact.
    for (const auto &call : state.calls())
        call->callStart = now - 65'000;
    const ExtendedCall &talking = *state.calls().find("1");
    const ExtendedCall &held = *state.calls().find("2");
    const ExtendedCall &ringing = *state.calls().find("3");
    const ExtendedCall &outgoing = *state.calls().find("4");
    const QString duration = QStringLiteral("01 min  05 sec ");

    EXPECT_EQ(call_bars::activeBarSubtitle(talking, clock), duration);
    EXPECT_EQ(call_bars::activeBarSubtitle(outgoing, clock), "Calling...");

    EXPECT_EQ(call_bars::ringingBarSubtitle(ringing, clock, 40), "Incoming call " + duration);
    // The first nine characters of "Incoming call" are "Incoming " with its blank, followed by the
    // dots. "Calling" has seven, so the same limit leaves it whole.
    EXPECT_EQ(call_bars::ringingBarSubtitle(ringing, clock, 9), "Incoming ... " + duration) << "cut at 320 wide";
    EXPECT_EQ(call_bars::ringingBarSubtitle(outgoing, clock, 9), "Calling " + duration);
    EXPECT_EQ(call_bars::ringingBarColor(ringing), QColor::fromRgba(0xFF2F80ED));
    EXPECT_EQ(call_bars::ringingBarColor(outgoing), QColor::fromRgba(0xFF59B75C));

    // held and talking share Status::progress, so only the stack's hold report separates their
    // colours.
    EXPECT_EQ(call_bars::rowColor(held), QColor::fromRgba(0xFFF7DC88));
    EXPECT_EQ(call_bars::rowColor(ringing), QColor::fromRgba(0xFF2F80ED));
    EXPECT_EQ(call_bars::rowColor(outgoing), QColor::fromRgba(0xFF59B75C));
    EXPECT_EQ(call_bars::rowColor(talking), QColor::fromRgba(0xFF59B75C));

    EXPECT_EQ(call_bars::rowStatus(ringing, clock, 40), "Incoming call ");
    EXPECT_EQ(call_bars::rowStatus(outgoing, clock, 40), "Calling ");
    EXPECT_EQ(call_bars::rowStatus(held, clock, 40), "On hold");
    EXPECT_EQ(call_bars::rowStatus(held, clock, 3), "On ...");
    EXPECT_EQ(call_bars::rowStatus(talking, clock, 40), duration) << "the call in conversation is not on hold";

    EXPECT_EQ(call_bars::rowSecondLine(held, clock, 40), duration);
    EXPECT_EQ(call_bars::rowSecondLine(ringing, clock, 40), "Incoming call ...");
    EXPECT_EQ(call_bars::rowSecondLine(ringing, clock, 9), "Incoming ...");
    EXPECT_EQ(call_bars::rowSecondLine(outgoing, clock, 40), "Calling ...");
}

TEST(CallBarTexts, TheTransferNoticeNamesTheActiveCallsParty)
{
    VoIPState state = stateOf({kTalking, kHeld}, "1");
    state.activeCall->number = QStringLiteral("101");
    EXPECT_EQ(call_bars::transferNotice(state), "Transfer to 101");
    state.activeCall->number = QStringLiteral("380501234567");
    // The expected text uses the same helper, so this checks that a long number passes through it,
    // not how the digits are grouped.
    EXPECT_EQ(call_bars::transferNotice(state),
              "Transfer to " + TransformerHelper::prettyDirectionTransformer(QStringLiteral("380501234567")));
    EXPECT_EQ(call_bars::transferNotice(stateOf({kHeld}, nullptr)), "Transfer to unknown user");
}

// The English text is the key in each table. A failed ASSERT ends the whole test, so after an
// unreadable table or a missing key the remaining languages are not checked.
TEST(CallBarTexts, EveryTextIsTranslatedInEveryTable)
{
    for (const QString &lang : Translations::supportedLanguages()) {
        QString error;
        const auto table = Translations::readTable(QStringLiteral(":/assets/translations/%1.json").arg(lang), &error);
        ASSERT_TRUE(error.isEmpty()) << lang.toStdString() << ": " << error.toStdString();
        for (const char *text : {"Calling", "Incoming call", "On hold", "Transfer", "calls waiting"}) {
            SCOPED_TRACE(lang.toStdString() + ": " + text);
            const auto it = table.find(QString::fromLatin1(text));
            ASSERT_NE(it, table.end());
            EXPECT_FALSE(it->second.trimmed().isEmpty());
            // The English table may map a text to itself; in another language an identical value
            // counts as untranslated.
            if (lang != QLatin1String("en")) {
                EXPECT_NE(it->second, QString::fromLatin1(text)) << "copied English";
            }
        }
    }
}
