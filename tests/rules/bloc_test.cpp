#include "bloc/bloc.h"
#include "support/recording_reporter.h"
#include "support/virtual_time.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

struct CounterState {
    int value = 0;
    QStringList trace;
    bool operator==(const CounterState &) const = default;
};

struct Increment {
    int by = 1;
};
struct SetValue {
    int value;
};
struct SlowAppend {
    QString tag;
    Millis wait;
};
struct Throw {};
struct ThrowAfterWait {};
using CounterEvent = std::variant<Increment, SetValue, SlowAppend, Throw, ThrowAfterWait>;

class CounterBloc : public Bloc<CounterBloc, CounterState, CounterEvent> {
public:
    explicit CounterBloc(TimeSource time) : Bloc(QStringLiteral("CounterBloc"), CounterState{}, time) {}

private:
    friend Bloc;
    void handle(const Increment &e)
    {
        auto next = state();
        next.value += e.by;
        emit(next);
    }
    void handle(const SetValue &e)
    {
        auto next = state();
        next.value = e.value;
        emit(next);
    }
    QCoro::Task<> handle(const SlowAppend &e)
    {
        auto started = state();
        started.trace << e.tag + ":start";
        emit(started);
        co_await delay(e.wait);
        if (isClosed())
            co_return;
        auto done = state();
        done.trace << e.tag + ":end";
        emit(done);
    }
    void handle(const Throw &) { throw std::runtime_error("plain handler failed"); }
    QCoro::Task<> handle(const ThrowAfterWait &)
    {
        co_await delay(10ms);
        throw std::runtime_error("task handler failed");
    }
};

class BlocTest : public ::testing::Test {
protected:
    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    CounterBloc bloc{timers.source()};
    QSignalSpy changes{&bloc, &BlocBase::stateChanged};
};

} // namespace

TEST_F(BlocTest, EventsAreQueuedAndHandledInArrivalOrder)
{
    bloc.add(SetValue{5});
    bloc.add(Increment{2});
    EXPECT_EQ(bloc.state().value, 0) << "add() only queues";
    timers.runDue();
    EXPECT_EQ(bloc.state().value, 7);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(BlocTest, AnEqualStateIsNotEmitted)
{
    bloc.add(SetValue{3});
    bloc.add(SetValue{3});
    bloc.add(Increment{0});
    timers.runDue();
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(BlocTest, AClosedControllerStartsNoHandlerAndEmitsNothing)
{
    bloc.add(SetValue{1});
    bloc.close();
    bloc.add(SetValue{2});
    timers.runDue();
    EXPECT_EQ(bloc.state().value, 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(BlocTest, WaitingHandlersInterleaveWithLaterOnes)
{
    bloc.add(SlowAppend{"a", 100ms});
    bloc.add(SlowAppend{"b", 50ms});
    bloc.add(Increment{1});
    timers.runDue();
    EXPECT_EQ(bloc.state().trace, QStringList({"a:start", "b:start"}));
    EXPECT_EQ(bloc.state().value, 1) << "a plain handler runs while the others wait";
    timers.advance(100ms);
    EXPECT_EQ(bloc.state().trace, QStringList({"a:start", "b:start", "b:end", "a:end"}));
    EXPECT_EQ(bloc.runningHandlers(), 0);
}

TEST_F(BlocTest, CloseWakesWaitingHandlersWhichThenStop)
{
    bloc.add(SlowAppend{"a", std::chrono::hours(1)});
    timers.runDue();
    EXPECT_EQ(bloc.runningHandlers(), 1);
    bloc.close();
    EXPECT_EQ(bloc.runningHandlers(), 0);
    EXPECT_EQ(bloc.state().trace, QStringList({"a:start"}));
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(BlocTest, ExceptionsOfPlainAndWaitingHandlersAreCaughtAndReported)
{
    test::RecordingReporter reporter;
    log().setErrorReporter(&reporter);
    bloc.add(Throw{});
    bloc.add(ThrowAfterWait{});
    bloc.add(Increment{1});
    timers.advance(20ms);
    log().setErrorReporter(nullptr);
    ASSERT_EQ(reporter.reports.size(), 2u);
    EXPECT_EQ(reporter.reports[0].label, "CounterBloc:Throw");
    EXPECT_EQ(reporter.reports[0].message, "plain handler failed");
    EXPECT_EQ(reporter.reports[1].label, "CounterBloc:ThrowAfterWait");
    EXPECT_EQ(reporter.reports[1].message, "task handler failed");
    EXPECT_EQ(bloc.state().value, 1) << "the controller keeps working after a failure";
    EXPECT_EQ(bloc.runningHandlers(), 0);
}

TEST(BlocDispose, DeletesOnlyAfterTheRunningHandlerFinished)
{
    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    QPointer<CounterBloc> bloc = new CounterBloc(timers.source());
    bloc->add(SlowAppend{"a", 100ms});
    timers.runDue();
    bloc->dispose(); // wakes the handler, which returns; deletion follows on the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bloc.isNull());
}

TEST(BlocBinding, RendersNowAndOnEveryNewStateAndEffectsRunOncePerState)
{
    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    CounterBloc bloc(timers.source());
    QObject view;
    QList<int> rendered;
    QList<int> effects;
    bindView(&view, &bloc, [&](const CounterState &s) { rendered << s.value; });
    listenBloc(&view, &bloc, [&](const CounterState &s) { effects << s.value; });
    bloc.add(SetValue{1});
    bloc.add(SetValue{1});
    bloc.add(SetValue{2});
    timers.runDue();
    EXPECT_EQ(rendered, QList<int>({0, 1, 2}));
    EXPECT_EQ(effects, QList<int>({1, 2}));
}
