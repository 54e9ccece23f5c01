// System power events (fake logind source and SIGTERM) and the power repository over them.
#include "platform/system_power_events.h"
#include "repositories/power_repository.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

class PowerEventsTest : public ::testing::Test {
protected:
    LogCapture logs;
    VirtualClock clock;
    VirtualTimers timers{clock};
    FakePowerSource *source = new FakePowerSource;
    int terminated = 0;
    SystemPowerEvents events{std::unique_ptr<PowerEventSource>(source), timers.source(), [this] { ++terminated; },
                             false};
    PowerRepository power{events};
    QStringList calls;

    PowerRepository::Callbacks both(const QString &name)
    {
        return {PowerRepository::plain([this, name] { calls << name + ":wokeUp"; }),
                PowerRepository::plain([this, name] { calls << name + ":terminateApp"; })};
    }
    // A callback that takes 1 s of (virtual) time.
    PowerRepository::Callback slow(const QString &name)
    {
        return [this, name]() -> QCoro::Task<> { return slowRun(name, 1s); };
    }
    QCoro::Task<> slowRun(QString name, Millis duration)
    {
        calls << name + ":start";
        co_await timers.delay(duration);
        calls << name + ":end";
    }
};

} // namespace

TEST_F(PowerEventsTest, SleepCallsNothingWakeUpCallsWokeUpAndRetakesTheLock)
{
    Subscription helper = power.listen(both("core"));
    EXPECT_TRUE(source->hasDelayLock()); // held from the start
    source->sleep(true);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(source->hasDelayLock()); // nothing to do: the system may sleep
    source->sleep(false);
    EXPECT_EQ(calls, QStringList{"core:wokeUp"});
    EXPECT_TRUE(source->hasDelayLock());
    EXPECT_EQ(terminated, 0);
}

TEST_F(PowerEventsTest, ShutdownHoldsTheLockUntilTheProcessEndsOrTheLimit)
{
    // The callback only starts the program's shutdown: the system waits while it goes on after the
    // callback returned (the lock goes with the process), but no longer than the limit.
    Subscription helper = power.listen({{}, slow("core")});
    source->shutdown(true);
    EXPECT_EQ(calls, QStringList{"core:start"});
    EXPECT_TRUE(source->hasDelayLock());
    timers.advance(1s);
    EXPECT_EQ(calls, (QStringList{"core:start", "core:end"}));
    EXPECT_TRUE(source->hasDelayLock());
    timers.advance(SystemPowerEvents::lockLimit - 1s);
    EXPECT_FALSE(source->hasDelayLock());
    EXPECT_EQ(terminated, 0);

    source->shutdown(false); // cancelled: ready for the next one
    EXPECT_TRUE(source->hasDelayLock());
}

TEST_F(PowerEventsTest, ACancelledShutdownGivesBackTheLockItHeld)
{
    Subscription helper = power.listen(both("core"));
    source->shutdown(true);
    source->shutdown(false);
    EXPECT_TRUE(source->hasDelayLock());
    // The first shutdown's limit no longer applies to the lock taken after the cancel.
    timers.advance(SystemPowerEvents::lockLimit);
    EXPECT_TRUE(source->hasDelayLock());
}

TEST_F(PowerEventsTest, LockIsReleasedAfterItsLimitEvenIfTheCallbackNeverEnds)
{
    Subscription helper = power.listen({{}, [this]() -> QCoro::Task<> { return slowRun("day", 24h); }});
    source->shutdown(true);
    EXPECT_TRUE(source->hasDelayLock());
    timers.advance(SystemPowerEvents::lockLimit);
    EXPECT_FALSE(source->hasDelayLock());
    // The day ends after all: the callback finishes late and changes nothing (and its coroutine
    // is not left suspended on a timer that dies with the test).
    timers.advance(24h);
    EXPECT_EQ(calls, (QStringList{"day:start", "day:end"}));
    EXPECT_FALSE(source->hasDelayLock());
}

TEST_F(PowerEventsTest, TerminateWithoutCallbackEndsTheProcess)
{
    Subscription login = power.listen(); // no callbacks, as the login screen makes it
    source->sleep(true);
    source->sleep(false);
    EXPECT_EQ(terminated, 0);
    source->shutdown(true);
    EXPECT_EQ(terminated, 1);
}

TEST_F(PowerEventsTest, ListenerMadeLastDecidesAndAReleasedOneIsNotCalled)
{
    Subscription core = power.listen(both("core"));
    Subscription login = power.listen(); // registered last: replaces core's
    source->sleep(false);
    EXPECT_TRUE(calls.isEmpty());
    source->shutdown(true);
    EXPECT_EQ(terminated, 1);

    core.reset(); // no longer the current handler: changes nothing
    Subscription core2 = power.listen(both("core2"));
    source->shutdown(true);
    EXPECT_EQ(calls, QStringList{"core2:terminateApp"});
    core2.reset(); // unregisters: with no handler a shutdown ends the process
    source->shutdown(true);
    EXPECT_EQ(terminated, 2);
    EXPECT_TRUE(calls.size() == 1);
}

TEST_F(PowerEventsTest, ThrowingCallbackIsLoggedAndTheLockStillEndsAtItsLimit)
{
    Subscription helper = power.listen({{}, PowerRepository::plain([] { throw std::runtime_error("boom"); })});
    source->shutdown(true);
    EXPECT_EQ(logs.errors("SystemPowerEvents:onEvent"), 1);
    timers.advance(SystemPowerEvents::lockLimit);
    EXPECT_FALSE(source->hasDelayLock());
}

TEST(SystemPowerEventsSigterm, SigtermAndSigintBecomeTerminateApp)
{
    VirtualClock clock;
    VirtualTimers timers{clock};
    int terminated = 0;
    SystemPowerEvents events(
        std::make_unique<FakePowerSource>(), timers.source(), [&] { ++terminated; }, true);
    ASSERT_TRUE(events.isWatchingSigterm());
    int called = 0;
    PowerRepository power(events);
    Subscription helper = power.listen({{}, PowerRepository::plain([&] { ++called; })});
    ::raise(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return called == 1; }, 5000ms));
    ::raise(SIGINT); // Ctrl+C in the terminal that started the program
    ASSERT_TRUE(waitUntil([&] { return called == 2; }, 5000ms));
    EXPECT_EQ(terminated, 0);
}

TEST(LogindPowerEventSource, WithoutASystemBusItIsQuietlyUnavailable)
{
    LogindPowerEventSource source;
    source.takeDelayLock();
    if (!source.isAvailable()) {
        EXPECT_FALSE(source.hasDelayLock());
    }
}
