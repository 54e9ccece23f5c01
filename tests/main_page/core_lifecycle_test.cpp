// CoreBloc's construction and close: their order, what a closed controller leaves behind, and a
// session without a stored user.
#include "support/core_fixture.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Runs CoreBloc through construction, destruction, repeated sign-ins and the loss of its stored
// user, and judges it from outside. The evidence is of two kinds: the recorded sequence of steps,
// which shows their order, and the listener counts and handlers of the sources around it, which
// show what is really attached. A stored user has to be set before the session starts, because
// construction reads it. Time moves only when a test advances it, so a test settles queued events
// first and then advances to reach timers.
class CoreLifecycle : public CoreFixture {};

} // namespace

TEST_F(CoreLifecycle, ConstructionTakesItsStepsInOrder)
{
    // A do-not-disturb hour that has 30 minutes left.
    users().setUser(signedInUser(AppStatus::dnd1h, clock.now().addSecs(1800)));
    // Shows that the handler found after construction was set by this session and was not there
    // before.
    EXPECT_FALSE(power().hasHandler());
    // The session is not settled yet, so the steps and the state read below are those of
    // construction alone, before any queued event has run.
    startSession();
    // The same names are given twice, here as the steps to look for and below as the expected
    // result. 1800 s is what remains of the do-not-disturb hour, not a full 3600 s; 14400 s is
    // four hours and 86400 s is one day.
    const QStringList constructed = recorded({
        "CoreBloc:constructor",
        "reporter:user 101",
        "timer after 86400 s",
        "timer every 14400 s",
        "navigation:listen",
        "CoreBloc:_setDndTimer",
        "timer after 1800 s",
        "NotificationWSSRepository:connect",
        "MessengerChatWSSRepository:connect",
        "NotificationWSSRepository:addListener",
        "MessengerChatWSSRepository:addListener",
        "ConnectivityMonitor:start",
        "CallHistoryRepository:getCachedCallHistoryList",
        "ContactBookRepository:getCachedContactBookData",
        "ClientsOnSiteRepository:getCachedClientsOnSite",
        "audio:addListener",
        "window:listen closeRequested",
        "window:listen resized",
        "window:setPreventClose true",
    });
    // The channels are connected before listeners are added to them, and the cached lists are read
    // after that. A step added to the constructor has to be entered in both lists to be covered
    // here.
    EXPECT_EQ(constructed,
              QStringList({
                  "CoreBloc:constructor",
                  "reporter:user 101",
                  "timer after 86400 s",
                  "timer every 14400 s",
                  "navigation:listen",
                  "CoreBloc:_setDndTimer",
                  "timer after 1800 s",
                  "NotificationWSSRepository:connect",
                  "MessengerChatWSSRepository:connect",
                  "NotificationWSSRepository:addListener",
                  "MessengerChatWSSRepository:addListener",
                  "ConnectivityMonitor:start",
                  "CallHistoryRepository:getCachedCallHistoryList",
                  "ContactBookRepository:getCachedContactBookData",
                  "ClientsOnSiteRepository:getCachedClientsOnSite",
                  "audio:addListener",
                  "window:listen closeRequested",
                  "window:listen resized",
                  "window:setPreventClose true",
              }));
    EXPECT_TRUE(power().hasHandler()); // the sleep helper, last
    EXPECT_EQ(reporter.user, (ErrorReportUser{"101", demo.manager().email, "101-201"}));

    // The initial state.
    const CoreState &state = core->state();
    EXPECT_EQ(state.pageTitle, "Dialer");
    EXPECT_EQ(state.navigationIndex, 2);
    EXPECT_TRUE(state.navigationMenuNotifyValues.empty());
    EXPECT_TRUE(state.isInternetAvailable);
    EXPECT_EQ(state.appStatus, AppStatus::dnd1h);
    // The display name of this user is the manager's email; the last test covers the name used
    // when there is no user.
    EXPECT_EQ(state.displayName, demo.manager().email);
    EXPECT_EQ(state.newVersionSeverity, NewVersionSeverity::none);
    EXPECT_EQ(state.lang, "en");
    // The clock has not moved since construction, so an exact comparison of times holds.
    EXPECT_EQ(state.lastCheckVersionTime, clock.now());
    EXPECT_EQ(state.selectedAudioInput, std::nullopt);

    // The events the constructor added start in the order they were added.
    settle();
    // Handlers leave their names in the same sequence as the construction steps, so one list can
    // check both their presence and their order.
    const QStringList handlers = {"CoreBloc:SetQELCallStatisticRedisEvent", "CoreBloc:_checkVersionHandler",
                                  "CoreBloc:_dialogsWSSCoreEvent", "CoreBloc:CoreInitAudioDeviceEvent"};
    EXPECT_EQ(recorded(handlers), handlers);
    // The version check waits this delay before it goes on, so the controller can be idle only
    // once the clock has passed it.
    advance(CoreBloc::kCheckVersionDelay);
    EXPECT_TRUE(idle());
}

TEST_F(CoreLifecycle, CloseTakesItsStepsInOrderAndReleasesEveryHook)
{
    // The do-not-disturb hour gives the session a third timer; without it there would be no 1800 s
    // entry to cancel on close.
    users().setUser(signedInUser(AppStatus::dnd1h, clock.now().addSecs(1800)));
    ASSERT_TRUE(startAndSettle());
    // Drops what construction and settling recorded, so that the list below holds steps of the
    // close alone.
    sequence.clear();
    core.reset();
    // Listeners come off before the two channels are destroyed, the timers are cancelled after
    // that, and error reporting forgets the user last.
    EXPECT_EQ(recorded({
                  "CoreBloc:close",
                  "CallHistoryRepository:dispose",
                  "ContactBookRepository:dispose",
                  "ClientsOnSiteRepository:dispose",
                  "NotificationWSSRepository:removeListener",
                  "MessengerChatWSSRepository:removeListener",
                  "audio:removeListener",
                  "navigation:unlisten",
                  "window:unlisten closeRequested",
                  "window:unlisten resized",
                  "NotificationWSSRepository:destroy",
                  "MessengerChatWSSRepository:destroy",
                  "cancel after 1800 s",
                  "cancel after 86400 s",
                  "cancel every 14400 s",
                  "reporter:no user",
              }),
              QStringList({
                  "CoreBloc:close",
                  "CallHistoryRepository:dispose",
                  "ContactBookRepository:dispose",
                  "ClientsOnSiteRepository:dispose",
                  "NotificationWSSRepository:removeListener",
                  "MessengerChatWSSRepository:removeListener",
                  "audio:removeListener",
                  "navigation:unlisten",
                  "window:unlisten closeRequested",
                  "window:unlisten resized",
                  "NotificationWSSRepository:destroy",
                  "MessengerChatWSSRepository:destroy",
                  "cancel after 1800 s",
                  "cancel after 86400 s",
                  "cancel every 14400 s",
                  "reporter:no user",
              }));
    // The sequence shows that the release calls were made; these checks show that they took effect
    // and nothing is still attached.
    EXPECT_EQ(reporter.user, std::nullopt);
    EXPECT_EQ(connectivity().listenerCount(), 0U);
    EXPECT_FALSE(power().hasHandler());
    EXPECT_EQ(window.listeners(), 0);
    EXPECT_EQ(navigation.listeners(), 0);
    EXPECT_EQ(audio.listenerCount(), 0);
    EXPECT_EQ(notificationChannel().channel(), nullptr);
    EXPECT_EQ(messengerChannel().channel(), nullptr);
}

TEST_F(CoreLifecycle, NothingReachesAClosedController)
{
    ASSERT_TRUE(startAndSettle());
    core.reset();
    // Delivers events that the close left in the queue, so that their log lines and requests fall
    // before the two clears below.
    QCoreApplication::processEvents();
    logs.clear();
    demo.api().clearRequests();
    // Earlier notifications stay in the list, so the test compares its size before and after.
    const std::size_t toasts = system.notifications.shown.size();

    // Four hours (a version check would be due), then a day (a statistics report would be due).
    advance(4h);
    // Together the two steps cover 28 hours, so both repeating periods would have run out by now.
    advance(24h);
    // Every source the controller listened to speaks once more.
    window.resizeTo(QSize(500, 700));
    window.pressClose();
    navigation.show(QStringLiteral("CallView"));
    audio.change();
    // An answer means something only while a question is open, so a probe with nothing pending
    // would make the next step prove nothing.
    ASSERT_TRUE(system.probe->pending());
    system.probe->answer(false);
    system.power->sleep(false);
    // Gives any delayed reaction to those signals time to show itself before the logs are read.
    advance(10min);

    EXPECT_TRUE(logs.matching(QStringLiteral("CoreBloc")).isEmpty())
        << logs.matching("CoreBloc").join('\n').toStdString();
    // (A cache load that was running goes on to its end unseen; the controller's own calls stop.)
    for (const char *method : {"catchJyxSipStatus", "setMerrowdeskCallStatisticsRedis", "checkVersion", "saveSettings",
                               "getDialogsWithOutManager", "getOpenedDialogsByManager"})
        EXPECT_TRUE(demo.api().requestsFor(QString::fromLatin1(method)).empty()) << method;
    EXPECT_EQ(system.notifications.shown.size(), toasts);
}

// A hook that a closed session failed to release would add up over the sessions and show in the
// counts.
TEST_F(CoreLifecycle, SigningOutAndInTenTimesLeavesOneSetOfHooks)
{
    for (int session = 0; session < 10; ++session) {
        startSession();
        settle();
        endSession();
    }
    // This is the eleventh session. If each one left its hooks behind, there would be 11
    // connectivity listeners where 1 is expected, and 22 window listeners where 2 are.
    startSession();
    settle();
    EXPECT_EQ(connectivity().listenerCount(), 1U);
    EXPECT_TRUE(power().hasHandler());
    EXPECT_EQ(window.listeners(), 2); // close request and resize
    EXPECT_EQ(navigation.listeners(), 1);
    EXPECT_EQ(audio.listenerCount(), 1);
    // The channels are checked for null first, because the listener counts below are read through
    // these pointers.
    ASSERT_NE(notificationChannel().channel(), nullptr);
    ASSERT_NE(messengerChannel().channel(), nullptr);
    EXPECT_EQ(notificationChannel().channel()->listenerCount(), 1U);
    EXPECT_EQ(messengerChannel().channel()->listenerCount(), 1U);

    // One close request is one event of one controller.
    window.pressClose();
    settle();
    // A controller surviving from an earlier session would handle the request too and raise this
    // count above one.
    EXPECT_EQ(logs.matching(QStringLiteral("CoreBloc:_closeAppHandler")).size(), 1);

    endSession();
    EXPECT_EQ(connectivity().listenerCount(), 0U);
    EXPECT_FALSE(power().hasHandler());
    EXPECT_EQ(window.listeners(), 0);
    EXPECT_EQ(navigation.listeners(), 0);
    EXPECT_EQ(audio.listenerCount(), 0);
}

// The second after a sign-out: the user is gone while the controller still runs.
TEST_F(CoreLifecycle, EveryStepCopesWithNoStoredUser)
{
    ASSERT_TRUE(startAndSettle());
    // Only the stored user goes; the controller, its timers and its listeners stay as they are.
    users().clear();
    const CoreState before = core->state();

    core->add(UserSetAppStatusCoreEvent{AppStatus::dnd1h});
    settle();
    // The handler fails on the missing user before it changes the state, so the requested dnd1h
    // does not show and the error log is the only trace.
    EXPECT_EQ(core->state(), before);
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:_userSetAppStatusCoreEvent")), 1);

    system.probe->answer(true); // the reconnection steps: channels, badge, reports
    system.power->sleep(false); // wake-up: the same channels again
    advance(CoreBloc::kCheckVersionDelay);
    // A full day also brings the daily statistics report due while there is no user to report for.
    advance(24h);
    ASSERT_TRUE(idle());
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:_runWebSockets")), 1);
    EXPECT_GE(logs.errors(QStringLiteral("CoreBloc:_dialogsWSSCoreEvent")), 1);
    // The failed request for dnd1h left nothing behind that a later step could have applied.
    EXPECT_EQ(core->state().appStatus, AppStatus::online);
    EXPECT_FALSE(core->isClosed());
    // The reports nobody waits for fail without harm, and error reporting hears of them.
    const auto reported = [this](const char *label) {
        return std::any_of(reporter.reports.begin(), reporter.reports.end(),
                           [label](const ErrorReport &r) { return r.label == QLatin1String(label); });
    };
    // This report fails in its own time, so the test waits for it and then looks for the other one
    // without a further wait.
    EXPECT_TRUE(waitUntil([&] { return reported("UserRepository:sendJyxSipStatus"); }));
    EXPECT_TRUE(reported("CoreBloc:SetQELCallStatisticRedisEvent"));

    // And a session that starts without one.
    endSession();
    // With no stored user the constructor falls back to a fixed name and to online, and gives
    // error reporting no user.
    startSession();
    EXPECT_EQ(core->state().displayName, "Unknown");
    EXPECT_EQ(core->state().appStatus, AppStatus::online);
    EXPECT_EQ(reporter.user, std::nullopt);
    advance(CoreBloc::kCheckVersionDelay);
    EXPECT_TRUE(idle());
}
