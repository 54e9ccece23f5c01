// CallbackCache on virtual time: loads are coroutines that finish when the test advances the timers.
#include "models/cache/callback_cache.h"
#include "support/log_capture.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Checks when CallbackCache answers from its stored value, when it starts a load and who receives
// the result. A read passes the cache's task to capture, which records the value or the exception
// in a shared Outcome for the test to inspect. The fixture's loads take a virtual second and yield
// rising numbers, so a value shows which load it came from. The result of a reload comes through a
// callback, into deferred or a vector of the test's own.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    bool cancelled() const
    {
        // std::rethrow_exception must not get a null pointer, and rethrowing is how the type of a
        // stored exception can be told.
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const CallbackCacheCancelled &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// Both parameters are taken by value so that they live in the coroutine's frame: callers drop the
// returned task, and some drop the Outcome too, while the load is still waiting.
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

class CallbackCacheTest : public ::testing::Test {
protected:
    LogCapture logs;
    VirtualClock clock;
    // timers is built on clock and cache on timers, so this declaration order has to stay.
    VirtualTimers timers{clock};
    CallbackCache<int> cache{timers.source(), std::chrono::seconds(5)};
    int loads = 0;
    int nextValue = 1;
    bool failNext = false;
    std::vector<int> deferred;

    // A load that takes 1 s and yields 1, 2, 3, ... (or fails when failNext is set).
    CallbackCache<int>::Loader loader()
    {
        return [this]() -> QCoro::Task<int> { return load(); };
    }
    QCoro::Task<int> load()
    {
        ++loads;
        // The outcome and the number are fixed before the wait, so changing failNext during a load
        // affects only later ones. A failing load uses up its number as well.
        const bool fail = failNext;
        const int value = nextValue++;
        co_await timers.delay(1s);
        if (fail)
            throw std::runtime_error("the server is down");
        co_return value;
    }

    std::shared_ptr<Outcome<int>> read(std::vector<int> *sink = nullptr)
    {
        auto out = std::make_shared<Outcome<int>>();
        capture(cache.get(loader(), [this, sink](const int &v) { (sink ? *sink : deferred).push_back(v); }), out);
        return out;
    }

    // Loads the first value (1) and leaves it 0 s old.
    void loadFirst()
    {
        auto first = read();
        timers.advance(1s);
        ASSERT_TRUE(first->done);
        ASSERT_EQ(first->value, 1);
    }
};

} // namespace

TEST_F(CallbackCacheTest, FirstReadsJoinOneLoad)
{
    auto a = read();
    auto b = read();
    EXPECT_FALSE(a->done);
    EXPECT_EQ(loads, 1);
    timers.advance(1s);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(b->value, 1);
    EXPECT_EQ(loads, 1);
    // Readers waiting for a first load get it through their tasks; the callback is for reloads
    // only.
    EXPECT_TRUE(deferred.empty());
}

TEST_F(CallbackCacheTest, FreshValueIsReturnedAtOnceAndStartsNothing)
{
    loadFirst();
    for (Millis age : {3000ms, 2000ms}) { // 3 s, then exactly 5 s old: still fresh
        timers.advance(age);
        auto r = read();
        EXPECT_TRUE(r->done);
        EXPECT_EQ(r->value, 1);
    }
    EXPECT_EQ(loads, 1);
    timers.advance(10s);
    EXPECT_TRUE(deferred.empty());
}

TEST_F(CallbackCacheTest, ExpiredValueIsReturnedAtOnceAndTheReloadGoesToThatReadOnly)
{
    loadFirst();
    timers.advance(6s);
    auto stale = read();
    ASSERT_TRUE(stale->done);
    EXPECT_EQ(stale->value, 1);
    EXPECT_EQ(loads, 2);

    std::vector<int> secondDeferred;
    auto during = read(&secondDeferred); // while the reload runs: old value, no second load
    EXPECT_EQ(during->value, 1);
    EXPECT_EQ(loads, 2);

    timers.advance(1s);
    // Load 2 goes to the callback of the read that started it; the read made meanwhile gets
    // nothing later.
    EXPECT_EQ(deferred, std::vector<int>{2});
    EXPECT_TRUE(secondDeferred.empty());
    auto after = read();
    EXPECT_EQ(after->value, 2);
    EXPECT_EQ(loads, 2);
}

TEST_F(CallbackCacheTest, FailedReloadIsLoggedAndEmptiesTheCache)
{
    loadFirst();
    timers.advance(6s);
    failNext = true;
    auto stale = read();
    EXPECT_EQ(stale->value, 1);
    timers.advance(1s);
    EXPECT_TRUE(deferred.empty());
    // The stale read was already answered, so no reader is left to take the error and it is
    // logged.
    EXPECT_EQ(logs.errors("CallbackCache:onError"), 1);
    EXPECT_FALSE(cache.hasValue());

    failNext = false;
    auto next = read(); // waits for a new load
    EXPECT_FALSE(next->done);
    timers.advance(1s);
    // Number 2 went to the failed reload.
    EXPECT_EQ(next->value, 3);
}

TEST_F(CallbackCacheTest, FailedFirstLoadFailsTheReadersAndStoresNothing)
{
    failNext = true;
    auto a = read();
    auto b = read();
    timers.advance(1s);
    ASSERT_TRUE(a->error);
    ASSERT_TRUE(b->error);
    EXPECT_FALSE(a->cancelled());
    EXPECT_FALSE(cache.hasValue());
    EXPECT_EQ(logs.errors(), 0); // passed on, not logged

    failNext = false;
    auto c = read();
    timers.advance(1s);
    // The two failed readers shared load 1, so this is the second load and its value is 2.
    EXPECT_EQ(c->value, 2);
    EXPECT_EQ(loads, 2);
}

TEST_F(CallbackCacheTest, DisposeDuringReloadDropsItsResult)
{
    loadFirst();
    timers.advance(6s);
    read();
    EXPECT_TRUE(cache.isLoading());
    cache.dispose();
    EXPECT_FALSE(cache.hasValue());
    EXPECT_FALSE(cache.isLoading());
    // Moves past the end of the dropped reload: its 2 must reach neither the callback nor the
    // cache.
    timers.advance(1s);
    EXPECT_TRUE(deferred.empty());
    EXPECT_FALSE(cache.hasValue());

    auto next = read();
    timers.advance(1s);
    EXPECT_EQ(next->value, 3);
}

TEST_F(CallbackCacheTest, ReadWaitingAtDisposeFailsAsCancelled)
{
    auto waiting = read();
    cache.dispose();
    ASSERT_TRUE(waiting->done);
    EXPECT_TRUE(waiting->cancelled());
    timers.advance(1s);
    EXPECT_FALSE(cache.hasValue());
    EXPECT_EQ(logs.errors(), 0);
}

// Every read gets the whole stored value, and the cache keeps it: a value that moves (a text, a
// list) must not be handed over by moving it out of the cache.
TEST(CallbackCacheValues, EveryReadGetsTheStoredValueAndTheCacheKeepsIt)
{
    VirtualClock clock;
    VirtualTimers timers(clock);
    CallbackCache<std::string> cache(timers.source(), std::chrono::seconds(5));
    const std::string stored(64, 'v');
    // Returns without suspending, so the load ends inside get and the clock needn't move; the
    // value stays 0 s old and the later reads are served from the cache.
    const auto loader = [&stored]() -> QCoro::Task<std::string> { co_return stored; };
    auto first = std::make_shared<Outcome<std::string>>();
    capture(cache.get(loader), first);
    ASSERT_EQ(first->value, stored);
    for (int i = 0; i < 3; ++i) {
        auto again = std::make_shared<Outcome<std::string>>();
        capture(cache.get(loader), again);
        ASSERT_TRUE(again->done);
        EXPECT_EQ(again->value, stored) << "read " << i;
    }
}
