// CoreBloc's timers: do-not-disturb, call statistics, version checks, the upload after resizes, and
// the deadlines that must survive a sleep of the machine.
#include "support/core_fixture.h"

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// These tests drive a CoreBloc through a clock they move themselves and judge it by what the
// fixture recorded: toasts, API requests, log lines and error reports. Those records pile up
// during a test, so an expected count is a total since the start or since the last clear, not the
// result of the latest step.
class CoreTimers : public CoreFixture {
protected:
    const std::pair<QString, QString> backOnline{"Dear Manager", "You are back to online status now"};

    // Title and text must both match; a toast that shares only the title is not counted.
    int toastsOf(const std::pair<QString, QString> &toast) const
    {
        return static_cast<int>(
            std::count(system.notifications.shown.begin(), system.notifications.shown.end(), toast));
    }
    // The whole list is compared, order included, so one report too many fails just as a missing
    // one does. It polls for up to 5 s because a report may arrive after the state has already
    // changed.
    bool reportsAre(const std::vector<bool> &offline)
    {
        return waitUntil([&] { return availabilityReports() == offline; }, 5s);
    }
    std::size_t requestCount(const char *method) { return demo.api().requestsFor(QString::fromLatin1(method)).size(); }
};

} // namespace

TEST_F(CoreTimers, ATimedDoNotDisturbIsRestoredAtStart)
{
    struct Case {
        const char *name;
        AppStatus stored;
        std::optional<qint64> secondsLeft; // none: no end time stored
        AppStatus now;                     // right after the start
        std::vector<bool> reports;         // "jyxOffline" of the reports sent at the start
    };
    // In the second row the end lies 300 s before the clock's now, so the start ends
    // do-not-disturb: online, one report of false, one toast. The first row still has 1800 s left
    // and changes nothing, so nothing is reported. The third cannot know its end and becomes plain
    // dnd, reported as offline.
    const std::vector<Case> cases = {
        {"dnd1h ending in 30 min", AppStatus::dnd1h, 1800, AppStatus::dnd1h, {}},
        {"dnd1h ended 5 min ago", AppStatus::dnd1h, -300, AppStatus::online, {false}},
        {"dnd1d without an end", AppStatus::dnd1d, std::nullopt, AppStatus::dnd, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so requests and toasts of the previous row would otherwise
        // be counted in this one.
        demo.api().clearRequests();
        system.notifications.shown.clear();
        const std::optional<QDateTime> until =
            c.secondsLeft ? std::optional<QDateTime>(clock.now().addSecs(*c.secondsLeft)) : std::nullopt;
        // The user has to be stored before the start, since it is the start that reads the status
        // back.
        users().setUser(signedInUser(c.stored, until));

        ASSERT_TRUE(startAndSettle());
        EXPECT_EQ(core->state().appStatus, c.now);
        EXPECT_EQ(users().getUser()->appStatus, c.now);
        EXPECT_TRUE(reportsAre(c.reports));
        EXPECT_EQ(toastsOf(backOnline), c.now == AppStatus::online ? 1 : 0);
        endSession();
    }
}

TEST_F(CoreTimers, DoNotDisturbReportsOfflineAndReturnsOnlineWhenItsTimeIsUp)
{
    for (const auto &[status, seconds] : {std::pair{AppStatus::dnd1h, 3600}, std::pair{AppStatus::dnd1d, 86400}}) {
        SCOPED_TRACE(static_cast<int>(status));
        demo.api().clearRequests();
        system.notifications.shown.clear();
        users().setUser(signedInUser());
        ASSERT_TRUE(startAndSettle());

        // dndUntil is compared for equality below, so the clock must not be moved between this
        // line and the handling of the event.
        const QDateTime chosen = clock.now();
        core->add(UserSetAppStatusCoreEvent{status});
        settle();
        EXPECT_EQ(core->state().appStatus, status);
        EXPECT_EQ(users().getUser()->dndUntil, chosen.addSecs(seconds));
        EXPECT_TRUE(reportsAre({true}));

        // Stops one second short of the end: 3600 s gives 3,599,000 ms. The further second then
        // lands exactly on the deadline, so a timer that fires early and one that fires late are
        // both noticed.
        advance(Millis(seconds * 1000LL - 1000));
        EXPECT_EQ(toastsOf(backOnline), 0);
        EXPECT_EQ(core->state().appStatus, status);
        advance(1s);
        EXPECT_EQ(toastsOf(backOnline), 1);
        EXPECT_EQ(core->state().appStatus, AppStatus::online);
        EXPECT_EQ(users().getUser()->appStatus, AppStatus::online);
        EXPECT_EQ(users().getUser()->dndUntil, std::nullopt);
        // The list still holds the report from choosing the status; the false is the one added
        // when the time ran out.
        EXPECT_TRUE(reportsAre({true, false}));
        endSession();
    }
}

TEST_F(CoreTimers, ChoosingOnlineCancelsARunningDoNotDisturb)
{
    ASSERT_TRUE(startAndSettle());
    core->add(UserSetAppStatusCoreEvent{AppStatus::dnd1h});
    settle();
    ASSERT_TRUE(reportsAre({true})); // (two reports at once could overtake each other on the way)
    advance(10min);
    core->add(UserSetAppStatusCoreEvent{AppStatus::online});
    settle();
    EXPECT_EQ(users().getUser()->dndUntil, std::nullopt);
    // With the 10 minutes before, this passes the end of the hour by far, so a timer left armed
    // would have shown its toast and sent a third report.
    advance(2h);
    EXPECT_EQ(toastsOf(backOnline), 0);
    EXPECT_EQ(core->state().appStatus, AppStatus::online);
    EXPECT_TRUE(reportsAre({true, false}));
    // Plain do-not-disturb has no end either.
    core->add(UserSetAppStatusCoreEvent{AppStatus::dnd});
    settle();
    EXPECT_EQ(users().getUser()->dndUntil, std::nullopt);
    // Longer than either timed status lasts, so an hour or day timer armed by mistake would show
    // here.
    advance(25h);
    EXPECT_EQ(core->state().appStatus, AppStatus::dnd);
}

TEST_F(CoreTimers, CallStatisticsGoAtStartAndEvery24HoursAndVersionChecksEvery4Hours)
{
    ASSERT_TRUE(startAndSettle());
    EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 1U);
    EXPECT_EQ(requestCount("checkVersion"), 1U);
    EXPECT_TRUE(logs.contains(QStringLiteral("CoreBloc:SetQELCallStatisticRedisEvent: true")));

    // Six steps of 4 h make a day. After day 1 the totals are 1 + 1 = 2 statistics and 1 + 6 = 7
    // version checks, after day 2 they are 3 and 13.
    for (int day = 1; day <= 2; ++day) {
        for (int quarter = 0; quarter < 6; ++quarter) {
            advance(4h);
            // A version check waits this long before its request goes out, so the 4 h alone would
            // not show it.
            advance(CoreBloc::kCheckVersionDelay);
            ASSERT_TRUE(idle());
        }
        EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 1U + static_cast<std::size_t>(day));
        EXPECT_EQ(requestCount("checkVersion"), 1U + 6U * static_cast<std::size_t>(day));
    }
}

TEST_F(CoreTimers, TheVersionAnswerSetsTheSeverityUnlessItIsNone)
{
    ASSERT_TRUE(startAndSettle());
    // The reply is installed before the event, and settle() comes before advance() so that the
    // handler is already waiting in its delay when the clock moves. Each call replaces the reply
    // of the one before.
    const auto answer = [this](FakeReply reply) {
        demo.api().onRpc(QStringLiteral("checkVersion"), std::move(reply));
        core->add(CheckVersionEvent{});
        settle();
        advance(CoreBloc::kCheckVersionDelay);
        return idle();
    };
    const std::pair<QString, QString> newer{"Newer version is available",
                                            "There is a newer version available for downloading"};

    // Moves the clock away from the check made at the start, so that a time stamp equal to now can
    // only come from this answer.
    advance(1min);
    ASSERT_TRUE(answer(FakeReply::result({{"severity", "minor"}})));
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::minor);
    EXPECT_EQ(core->state().lastCheckVersionTime, clock.now());
    EXPECT_EQ(toastsOf(newer), 1);

    const QDateTime minorAt = clock.now();
    advance(1min);
    ASSERT_TRUE(answer(FakeReply::result(false))); // "none"
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::minor);
    // The minute passed since minorAt makes a rewritten time stamp visible: an answer of none
    // touches neither the severity nor the time.
    EXPECT_EQ(core->state().lastCheckVersionTime, minorAt);

    ASSERT_TRUE(answer(FakeReply::result({{"severity", "critical"}})));
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::critical);
    EXPECT_EQ(toastsOf(newer), 2);

    // An unknown name counts as none: logged, no notification.
    ASSERT_TRUE(answer(FakeReply::result({{"severity", "urgent"}})));
    // Unlike the plain false above, an unknown name does overwrite the severity: critical becomes
    // none.
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::none);
    EXPECT_EQ(toastsOf(newer), 2);
    EXPECT_EQ(logs.errors(QStringLiteral("unknown severity: urgent")), 1);

    // A failed check is reported and ends the handler; the controller goes on.
    ASSERT_TRUE(answer(FakeReply::error(-32000, QStringLiteral("Internal error"))));
    EXPECT_EQ(std::count_if(reporter.reports.begin(), reporter.reports.end(),
                            [](const ErrorReport &r) { return r.label == "CoreBloc:CheckVersionEvent"; }),
              1);
    EXPECT_FALSE(core->isClosed());
    EXPECT_EQ(core->state().newVersionSeverity, NewVersionSeverity::none);
}

TEST_F(CoreTimers, FailedStatisticsAreReportedAndTheNextGoInADay)
{
    // Has to be set before the start, because the first statistics request is sent during it.
    demo.api().onRpc(QStringLiteral("setMerrowdeskCallStatisticsRedis"), FakeReply::httpStatus(500));
    ASSERT_TRUE(startAndSettle());
    EXPECT_EQ(std::count_if(reporter.reports.begin(), reporter.reports.end(),
                            [](const ErrorReport &r) { return r.label == "CoreBloc:SetQELCallStatisticRedisEvent"; }),
              1);
    demo.api().onRpc(QStringLiteral("setMerrowdeskCallStatisticsRedis"), FakeReply::result("OK"));
    advance(24h);
    ASSERT_TRUE(idle());
    // The failed request counts too: one at the start and one a day later, so a failure neither
    // stops the schedule nor causes an earlier retry.
    EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 2U);
    EXPECT_TRUE(logs.contains(QStringLiteral("CoreBloc:SetQELCallStatisticRedisEvent: true")));
}

TEST_F(CoreTimers, TwoResizes200SecondsApartUploadTheSettingsOnce300SecondsAfterTheSecond)
{
    ASSERT_TRUE(startAndSettle());
    window.resizeTo(QSize(500, 700));
    advance(200s);
    window.resizeTo(QSize(520, 720));
    // The size is stored locally at once; only the upload waits.
    const ApplicationSettings stored = services.get<SettingsRepository>().getSettings().applicationSettings;
    EXPECT_EQ(stored.appWidth, 520.0);
    EXPECT_EQ(stored.appHeight, 720.0);

    // Each resize starts the 300 s anew. The first alone would upload at 300 s, but the second, at
    // 200 s, moves that to 500 s; this step ends at 499 s.
    advance(299s);
    EXPECT_EQ(requestCount("saveSettings"), 0U);
    advance(1s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(requestCount("saveSettings"), 1U);
    // A silent upload shows nothing when it succeeds.
    EXPECT_EQ(core->state().isSaveSettingsToCloudSuccess, std::nullopt);
    advance(20min);
    EXPECT_EQ(requestCount("saveSettings"), 1U);

    // When it fails, the failure shows although the upload was silent.
    demo.api().onRpc(QStringLiteral("saveSettings"), FakeReply::httpStatus(500));
    window.resizeTo(QSize(400, 710));
    advance(300s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(core->state().isSaveSettingsToCloudSuccess, false);
}

TEST_F(CoreTimers, AWakeUpRearmsTheWallClockDeadlinesAndReconnects)
{
    ASSERT_TRUE(startAndSettle());
    ASSERT_TRUE(channelsOpen());
    core->add(UserSetAppStatusCoreEvent{AppStatus::dnd1h});
    settle();
    // Counts taken before the sleep, so the checks below see only what the wake-up adds.
    const std::size_t agentsBefore = sipStacks.made.size();
    const auto connects = [this] { return logs.matching(QStringLiteral("WSSRepository:connect")).size(); };
    const auto connectsBefore = connects();

    // The machine sleeps for 25 hours: wall time moves, the timers stand still.
    system.power->sleep(true);
    settle();
    // 25 hours pass both the hour of do-not-disturb and the 24 h of the statistics, so the wake-up
    // must find both overdue.
    clock.setWall(clock.now().addSecs(25 * 3600));
    system.power->sleep(false);
    settle();

    EXPECT_EQ(toastsOf(backOnline), 1);
    EXPECT_EQ(core->state().appStatus, AppStatus::online);
    ASSERT_TRUE(idle());
    EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 2U);
    EXPECT_EQ(sipStacks.made.size(), agentsBefore + 1); // the SIP user agent is rebuilt
    EXPECT_EQ(connects(), connectsBefore + 2);          // both channels are asked to connect
    // The next statistics report is a day after the one just sent.
    advance(23h);
    // The old rhythm would send at 48 h after the start, which is 25 + 23 h and thus now. Still
    // two requests means that the day is counted from the wake-up.
    EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 2U);
    advance(1h);
    ASSERT_TRUE(idle());
    EXPECT_EQ(requestCount("setMerrowdeskCallStatisticsRedis"), 3U);
}
