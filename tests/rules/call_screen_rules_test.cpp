/*
 * Checks how a call's status, its stack report and its directory entry become what the call screen
 * shows and sends. record() builds a call with id c1, and the tests pass it, or null for no call,
 * to the call_screen functions or to CallScreenModel::of, which gathers the texts, icon and caller
 * information. Most tests walk a table of cases and compare exact results, including the order of
 * buttons and controls. Durations are measured against a VirtualClock, with the call's start set
 * relative to its now.
 */
#include "bloc/call/call_screen_rules.h"
#include "support/fake_sip_stack.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;

namespace {

using Status = ExtendedCallStatuses;
using Action = CallScreenAction;
using Kind = CallControl::Kind;

// Status and report are independent inputs: the status goes into the record, the report into the
// fake stack call. The stack direction is incoming for each status, and the default number clears
// to the twelve digits 380501234567.
std::shared_ptr<ExtendedCall> record(Status status, const QString &number = QStringLiteral("+38 (050) 123-45-67"),
                                     sip::SipCallStateKind report = sip::SipCallStateKind::confirmed)
{
    auto call = std::make_shared<ExtendedCall>();
    call->id = QStringLiteral("c1");
    call->number = number;
    call->extendedStatus = status;
    auto stackCall = std::make_shared<FakeSipCall>(call->id, sip::SipCallDirection::incoming, number);
    stackCall->state.state = report;
    call->call = stackCall;
    return call;
}

// Listed by hand. A status added here also needs an entry in the expected map of the hang-up test,
// because map::at throws on a missing key.
const std::vector<Status> kAllStatuses{Status::init, Status::incoming, Status::outgoing, Status::progress,
                                       Status::busy, Status::declined, Status::ended};

} // namespace

TEST(CallScreenRules, ColoursFollowTheActiveCallsStatus)
{
    struct Case {
        std::optional<Status> status;
        QRgb background;
        QRgb box;
    };
    // Colours are in AARRGGBB order. No call looks like init, ended looks like busy, and declined
    // shares their background but has its own caller box with a higher alpha, 0xE5 instead of
    // 0x99.
    const Case cases[] = {
        {std::nullopt, 0xFFFFFFFF, 0x9959B75C},     {Status::init, 0xFFFFFFFF, 0x9959B75C},
        {Status::progress, 0xFF59B75C, 0x9959B75C}, {Status::incoming, 0xFF2F80ED, 0x992F80ED},
        {Status::outgoing, 0xFF2F80ED, 0x992F80ED}, {Status::ended, 0xFF4FA352, 0x9959B75C},
        {Status::busy, 0xFF4FA352, 0x9959B75C},     {Status::declined, 0xFF4FA352, 0xE5EB5757},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status ? toString(*c.status).toStdString() : "no call");
        const call_screen::Colors colours = call_screen::colors(c.status);
        EXPECT_EQ(colours.background.rgba(), c.background);
        EXPECT_EQ(colours.callerBox.rgba(), c.box);
    }
}

TEST(CallScreenRules, ActionBarByStatusAndTheStacksLastReport)
{
    struct Case {
        Status status;
        sip::SipCallStateKind report;
        std::vector<Action> actions;
    };
    // Within progress the last report swaps one button: muted turns mute into unmute, hold turns
    // pause into play. The vectors are compared in order, so moving a button fails the test as
    // well.
    const std::vector<Case> cases = {
        {Status::progress,
         sip::SipCallStateKind::confirmed,
         {Action::sendSms, Action::transferCall, Action::hangupCall, Action::mute, Action::pause}},
        {Status::progress,
         sip::SipCallStateKind::muted,
         {Action::sendSms, Action::transferCall, Action::hangupCall, Action::unmute, Action::pause}},
        {Status::progress,
         sip::SipCallStateKind::hold,
         {Action::sendSms, Action::transferCall, Action::hangupCall, Action::mute, Action::play}},
        {Status::incoming, sip::SipCallStateKind::initiation, {Action::pickUpCall, Action::hangupCall}},
        {Status::outgoing, sip::SipCallStateKind::progress, {Action::hangupCall}},
        {Status::init, sip::SipCallStateKind::initiation, {}},
        {Status::ended, sip::SipCallStateKind::ended, {}},
        {Status::busy, sip::SipCallStateKind::failed, {}},
        {Status::declined, sip::SipCallStateKind::failed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((toString(c.status) + QStringLiteral(" / ") + toString(c.report)).toStdString());
        const auto call = record(c.status, QStringLiteral("486001"), c.report);
        EXPECT_EQ(call_screen::actions(call.get()), c.actions);
    }
    EXPECT_TRUE(call_screen::actions(nullptr).empty());
}

TEST(CallScreenRules, HangupAndPickUpSendByTheStatusAtThePress)
{
    // Both buttons decide by the status at the press, not by their label. "Pick up call" accepts
    // only an incoming call; once the call is in progress the same button ends it. Statuses with
    // no live call send nothing.
    const std::map<Status, std::pair<std::vector<CallControl>, std::vector<CallControl>>> expected = {
        // status: {"Hangup call", "Pick up call"}
        {Status::incoming, {{{Kind::decline, "c1"}}, {{Kind::accept, "c1"}}}},
        {Status::outgoing, {{{Kind::end, "c1"}}, {{Kind::end, "c1"}}}},
        {Status::progress, {{{Kind::end, "c1"}}, {{Kind::end, "c1"}}}},
        {Status::init, {{}, {}}},
        {Status::busy, {{}, {}}},
        {Status::declined, {{}, {}}},
        {Status::ended, {{}, {}}},
    };
    for (Status status : kAllStatuses) {
        SCOPED_TRACE(toString(status).toStdString());
        const auto call = record(status);
        EXPECT_EQ(call_screen::controlsFor(Action::hangupCall, *call), expected.at(status).first);
        EXPECT_EQ(call_screen::controlsFor(Action::pickUpCall, *call), expected.at(status).second);
    }
}

TEST(CallScreenRules, MuteAndHoldSendTheirPairs)
{
    const auto call = record(Status::progress);
    // Mute first lifts a hold and pause first lifts a mute, in that order. The record's report is
    // confirmed, neither held nor muted, so the leading control is sent even when there is nothing
    // to lift.
    const std::vector<std::pair<Action, std::vector<CallControl>>> cases = {
        {Action::mute, {{Kind::unhold, "c1"}, {Kind::mute, "c1"}}},
        {Action::unmute, {{Kind::unmute, "c1"}}},
        {Action::pause, {{Kind::unmute, "c1"}, {Kind::hold, "c1"}}},
        {Action::play, {{Kind::unhold, "c1"}}},
        {Action::sendSms, {}},
        {Action::transferCall, {}},
    };
    for (const auto &[action, controls] : cases)
        EXPECT_EQ(call_screen::controlsFor(action, *call), controls) << int(action);
}

TEST(CallScreenRules, StatusAndDurationLines)
{
    VirtualClock clock;
    struct Case {
        std::optional<Status> status;
        QString title;
        QString duration;
    };
    // Each call starts 65 seconds before now, so the empty durations of init, busy and declined
    // come from the status, not from a missing start.
    const Case cases[] = {
        {std::nullopt, "", ""},
        {Status::init, "Init", ""},
        {Status::incoming, "Incoming", "Waiting ... : 01 min  05 sec "},
        {Status::outgoing, "Outgoing", "Waiting ... : 01 min  05 sec "},
        {Status::progress, "Progress", "01 min  05 sec "},
        {Status::ended, "Ended", "01 min  05 sec "},
        {Status::busy, "Busy", ""},
        {Status::declined, "Declined", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        std::shared_ptr<ExtendedCall> call;
        // Without a status the pointer stays null, which is how the functions are told that there
        // is no call.
        if (c.status) {
            call = record(*c.status);
            call->callStart = clock.now().toMSecsSinceEpoch() - 65'000;
        }
        EXPECT_EQ(call_screen::statusTitle(call.get()), c.title);
        EXPECT_EQ(call_screen::durationLine(call.get(), clock), c.duration);
    }
}

TEST(CallScreenRules, TheScreenClosesOnlyAfterTheLastCallEndedOutsideTheCloseFlow)
{
    VoIPState state = VoIPState::initState();
    EXPECT_FALSE(call_screen::startsCloseTimer(state, false)) << "no active call";

    for (Status status : kAllStatuses) {
        SCOPED_TRACE(toString(status).toStdString());
        const bool ended = status == Status::ended || status == Status::declined || status == Status::busy;
        VoIPState empty = VoIPState::initState();
        // The active call is set without being inserted into calls(), so the list of remaining
        // calls is empty and only the status and the flag decide.
        empty.activeCall = record(status);
        EXPECT_EQ(call_screen::startsCloseTimer(empty, false), ended);
        EXPECT_FALSE(call_screen::startsCloseTimer(empty, true)) << "the close flow runs";

        VoIPState another = VoIPState::initState();
        another.activeCall = record(status);
        auto other = record(Status::incoming);
        // record() gives each call the id c1, so the second one needs an id of its own.
        other->id = QStringLiteral("c2");
        another.calls().insert(other);
        EXPECT_FALSE(call_screen::startsCloseTimer(another, false)) << "a call is left";
    }
}

TEST(CallScreenRules, ScrollFlagShowsAbove50AndHidesBelow30)
{
    // The table holds raw pointers, so these two records have to outlive the loop.
    const auto talking = record(Status::progress);
    const auto ended = record(Status::ended);
    struct Case {
        bool flag;
        int offset;
        const ExtendedCall *active;
        bool next;
    };
    // The flag turns on only above 50 with a call that has not ended, and turns off only below 30
    // with a call present. Between the limits it keeps its value: at 40 true stays true and false
    // stays false. Without a call it does not change, even at 0 or 80.
    const Case cases[] = {
        {false, 51, talking.get(), true}, {false, 50, talking.get(), false}, {true, 40, talking.get(), true},
        {true, 30, talking.get(), true},  {true, 29, talking.get(), false},  {false, 40, talking.get(), false},
        {false, 80, ended.get(), false},  {true, 80, ended.get(), true},     {true, 10, ended.get(), false},
        {false, 80, nullptr, false},      {true, 0, nullptr, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(call_screen::nextScrollFlag(c.flag, c.offset, c.active), c.next)
            << c.flag << " at " << c.offset << (c.active ? " " + toString(c.active->extendedStatus).toStdString() : "");
}

TEST(CallScreenRules, CallerBoxLinesAndTheLineLabel)
{
    VirtualClock clock;
    const auto call = record(Status::incoming);
    TelephonyData entry{.name = QStringLiteral("380501234567")};
    // A given site name makes the line "From: " plus that name, while std::nullopt below gives
    // "To: ". A name that is itself a phone number is shown formatted.
    CallScreenModel model = CallScreenModel::of(call.get(), entry, QStringLiteral("shop.example.test"), {}, clock);
    EXPECT_EQ(model.line, "From: shop.example.test");
    EXPECT_EQ(model.fromLine, "");
    EXPECT_EQ(model.toLine, "");
    EXPECT_EQ(model.name, "+380 50 123 4567");
    EXPECT_EQ(model.icon, CallerBoxIcon::outgoingCall);

    entry.to = QStringLiteral("380441234567");
    entry.from = QStringLiteral("12345"); // an internal line is not shown
    model = CallScreenModel::of(call.get(), entry, std::nullopt, {}, clock);
    EXPECT_EQ(model.line, "To: ");
    EXPECT_EQ(model.toLine, "+380 44 123 4567");
    EXPECT_EQ(model.fromLine, "");

    // Twelve digits make an external number, so this one is shown, unlike the five-digit one
    // above.
    entry.from = QStringLiteral("380501112233");
    EXPECT_EQ(CallScreenModel::of(call.get(), entry, std::nullopt, {}, clock).fromLine, "+380 50 111 2233");

    const std::map<Status, CallerBoxIcon> icons = {
        {Status::init, CallerBoxIcon::none},
        {Status::incoming, CallerBoxIcon::outgoingCall},
        {Status::outgoing, CallerBoxIcon::outgoingCall},
        {Status::progress, CallerBoxIcon::outgoingCall},
        {Status::busy, CallerBoxIcon::none},
        {Status::declined, CallerBoxIcon::hangUp},
        {Status::ended, CallerBoxIcon::hangUp},
    };
    // The temporary record lives until the end of the full expression, long enough for of() to
    // read it.
    for (const auto &[status, icon] : icons)
        EXPECT_EQ(CallScreenModel::of(record(status).get(), entry, std::nullopt, {}, clock).icon, icon)
            << toString(status).toStdString();
}

TEST(CallScreenRules, CallerInformationNeedsAnExternalNumber)
{
    VirtualClock clock;
    const TelephonyData entry{.clientId = QStringLiteral("GA1.2.3"), .name = QStringLiteral("Anna")};
    struct Case {
        QString number;
        std::optional<QString> routeNumber;
        bool crm;
        QString infoNumber;
        QString clientId;
    };
    // The number is cleared to digits and counts as external from six on: "12-34-5" gives five and
    // shows no CRM, "123456" does. A route number replaces the cleared one unchanged, with its
    // plus. The client id is filled only when the CRM part shows.
    const Case cases[] = {
        {"+38 (050) 123-45-67", std::nullopt, true, "380501234567", "GA1.2.3"},
        {"+38 (050) 123-45-67", QStringLiteral("+380501234567"), true, "+380501234567", "GA1.2.3"},
        {"101", std::nullopt, false, "101", ""},
        {"*1*0501234567", std::nullopt, false, "1", ""}, // the digits between the stars
        {"12-34-5", std::nullopt, false, "12345", ""},
        {"123456", std::nullopt, true, "123456", "GA1.2.3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        const CallScreenModel model =
            CallScreenModel::of(record(Status::progress, c.number).get(), entry, std::nullopt, c.routeNumber, clock);
        EXPECT_EQ(model.showsCrm, c.crm);
        EXPECT_EQ(model.infoNumber, c.infoNumber);
        EXPECT_EQ(model.infoClientId, c.clientId);
    }

    // A null call is valid input: the texts are empty, there are no actions and no icon.
    const CallScreenModel none = CallScreenModel::of(nullptr, TelephonyData{}, std::nullopt, std::nullopt, clock);
    EXPECT_FALSE(none.showsCrm);
    EXPECT_EQ(none.infoClientId, "");
    EXPECT_EQ(none.infoNumber, "");
    EXPECT_EQ(none.status, "");
    EXPECT_EQ(none.duration, "");
    EXPECT_TRUE(none.actions.empty());
    EXPECT_EQ(none.icon, CallerBoxIcon::none);
}

TEST(CallScreenRules, SmsGetsTheClearedNumberAndAClientIdOnlyForALongRawNumber)
{
    const TelephonyData entry{.clientId = QStringLiteral("GA1.2.3")};
    // The raw number decides the client id, the cleared one is the chat's number.
    EXPECT_EQ(call_screen::smsTarget(*record(Status::progress, "+38 (050) 123-45-67"), entry),
              (CallScreenSms{"380501234567", "GA1.2.3"}));
    // The raw text has six characters, enough for a client id, although only four digits remain
    // after clearing. Caller information counts the cleared digits instead, so the two rules can
    // differ for one number.
    EXPECT_EQ(call_screen::smsTarget(*record(Status::progress, "10-1-2"), entry), (CallScreenSms{"1012", "GA1.2.3"}));
    EXPECT_EQ(call_screen::smsTarget(*record(Status::progress, "101"), entry), (CallScreenSms{"101", ""}));
}

TEST(CallScreenRules, OrganisationsAreCutWithTheWholeTextAsTooltip)
{
    VirtualClock clock;
    // This text has 43 characters. The cut keeps the first 30, up to and including the blank after
    // the comma, and adds the dots; the tooltip keeps all 43.
    const QString longText = QStringLiteral("Acme Logistics International, Beta Holdings");
    TelephonyData entry{.name = QStringLiteral("Anna"), .organizations = longText};
    const CallScreenModel model =
        CallScreenModel::of(record(Status::progress).get(), entry, std::nullopt, std::nullopt, clock);
    EXPECT_EQ(model.organizations, longText.left(30) + QStringLiteral("..."));
    EXPECT_EQ(model.organizationsTooltip, longText);
    EXPECT_EQ(model.name, "Anna");

    // An absent value has to stay absent in the model, not become an empty text.
    entry.organizations.reset();
    EXPECT_FALSE(CallScreenModel::of(record(Status::progress).get(), entry, std::nullopt, std::nullopt, clock)
                     .organizations.has_value());
}
