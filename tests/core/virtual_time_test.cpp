/*
 * Pins down how timers behave on a clock that moves only when a test calls advance. Timers are
 * started on VirtualTimers, and advance then runs the callbacks that fall due in order of time,
 * with the clock standing at each one's due moment. The tests cover that order, cancelling, timers
 * changed from inside a callback, and coroutines that wait on a delay.
 */
#include "support/virtual_time.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

class VirtualTimeTest : public ::testing::Test {
protected:
    test::VirtualClock clock;
    // Built from the clock, so the clock must be declared first.
    test::VirtualTimers timers{clock};
};

TEST_F(VirtualTimeTest, FiresInDueOrderAndMovesBothClocks)
{
    QStringList fired;
    const QDateTime wallStart = clock.now();
    const Millis steadyStart = clock.steadyNow();
    Timer late = timers.singleShot(300ms, nullptr, [&] { fired << "late"; });
    Timer early = timers.singleShot(100ms, nullptr, [&] { fired << "early"; });
    // The callback reads the clock as it runs. Advancing by 250 ms gives ticks at 120 and 240, not
    // two at 250, and the third would be due at 360.
    Timer tick = timers.periodic(120ms, nullptr,
                                 [&] { fired << QString("tick@%1").arg((clock.steadyNow() - steadyStart).count()); });
    timers.advance(250ms);
    EXPECT_EQ(fired, QStringList({"early", "tick@120", "tick@240"}));
    EXPECT_EQ(clock.now(), wallStart.addMSecs(250));
    // Reaches 300 ms exactly, which shows that a timer due at the very end of a step still fires.
    timers.advance(50ms);
    EXPECT_EQ(fired.last(), "late");
}

TEST_F(VirtualTimeTest, DestroyingTheHandleOrTheContextCancels)
{
    int count = 0;
    {
        // The handle owns the timer, so leaving this block cancels it.
        Timer dropped = timers.singleShot(10ms, nullptr, [&] { ++count; });
    }
    auto *context = new QObject;
    Timer owned = timers.singleShot(10ms, context, [&] { ++count; });
    delete context;
    Timer cancelled = timers.periodic(10ms, nullptr, [&] { ++count; });
    cancelled.cancel();
    timers.advance(100ms);
    EXPECT_EQ(count, 0);
}

TEST_F(VirtualTimeTest, ACallbackMayScheduleAndCancelTimers)
{
    QStringList fired;
    Timer second;
    // One advance of 30 ms runs it all: "self" at 5 ms, "first" at 10 ms, and "second", scheduled
    // at 10 ms, at 20 ms.
    Timer first = timers.singleShot(10ms, nullptr, [&] {
        fired << "first";
        second = timers.singleShot(10ms, nullptr, [&] { fired << "second"; });
    });
    // Declared before it is assigned, because the callback needs the handle by reference to cancel
    // its own timer.
    Timer self;
    self = timers.periodic(5ms, nullptr, [&] {
        fired << "self";
        self.cancel();
    });
    timers.advance(30ms);
    EXPECT_EQ(fired, QStringList({"self", "first", "second"}));
}

// The parameters are references kept across the waits, so the timers and the trace must outlive
// the coroutine.
static QCoro::Task<> waitTwice(Timers &timers, QStringList &trace)
{
    trace << "start";
    co_await timers.delay(1s);
    trace << "after 1s";
    co_await timers.delay(2s);
    trace << "after 3s";
}

TEST_F(VirtualTimeTest, CoroutinesWaitOnVirtualTime)
{
    QStringList trace;
    // The body runs at once up to its first wait, so "start" is there before time moves.
    auto task = waitTwice(timers, trace);
    EXPECT_EQ(trace, QStringList({"start"}));
    timers.advance(999ms);
    EXPECT_EQ(trace.size(), 1);
    timers.advance(1ms);
    EXPECT_EQ(trace.last(), "after 1s");
    // The second wait began at 1 s, so two more seconds end it.
    timers.advance(2s);
    EXPECT_EQ(trace.last(), "after 3s");
    EXPECT_TRUE(task.isReady());
}
