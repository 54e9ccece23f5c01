#pragma once

#include "core/app_logs.h"
#include "core/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace merrow {

// A read of a CallbackCache that was still waiting for its load when the cache was disposed.
// Callers ignore it: the one who disposed the cache no longer wants the result.
class CallbackCacheCancelled : public std::runtime_error {
public:
    CallbackCacheCancelled() : std::runtime_error("CallbackCache: disposed while the load was running") {}
};

// Keeps the last result of one slow load for `lifetime` (steady clock), so that a page opened again
// shows the previous result at once and receives a fresh one a moment later.
// - An empty cache loads and every read waits for that one load (reads arriving meanwhile join it).
//   A failed load fails those reads with the loader's error and stores nothing.
// - A fresh value is returned at once and starts nothing.
// - An expired value is returned at once; the read starts one background reload (unless one runs)
//   whose result is stored and handed to that read's onDeferredDone only. A failed reload is logged
//   and empties the cache.
// onDeferredDone may run long after get() returned: tie it to its owner (QPointer, context check).
template <class T>
class CallbackCache {
public:
    using Loader = std::function<QCoro::Task<T>()>;
    using DeferredDone = std::function<void(const T &)>;

    explicit CallbackCache(TimeSource time, std::chrono::seconds lifetime = std::chrono::seconds(5))
        : m_state(std::make_shared<State>(State{lifetime, time.clock, {}, {}, {}}))
    {}
    CallbackCache(const CallbackCache &) = delete;
    CallbackCache &operator=(const CallbackCache &) = delete;

    QCoro::Task<T> get(Loader loader, DeferredDone onDeferredDone = {})
    {
        return getFrom(m_state, std::move(loader), std::move(onDeferredDone));
    }

    // Cancels a running load (its result is neither stored nor reported; reads waiting for it fail
    // with CallbackCacheCancelled) and forgets the stored value.
    QCoro::Task<> dispose()
    {
        disposeState(*m_state);
        co_return;
    }

    bool hasValue() const { return m_state->value.has_value(); }
    bool isLoading() const { return !isNewOperationAllowed(*m_state); }

private:
    struct Operation {
        bool done = false;
        bool cancelled = false;
        std::optional<T> result;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;

        void finish()
        {
            auto waiting = std::move(waiters);
            waiters.clear();
            for (auto handle : waiting)
                handle.resume();
        }
    };

    struct State {
        std::chrono::seconds lifetime;
        Clock *clock;
        std::shared_ptr<Operation> operation;
        std::optional<Millis> time;
        std::optional<T> value;
    };

    // Waits for an operation's outcome: its result, its error, or CallbackCacheCancelled.
    struct OperationAwaiter {
        std::shared_ptr<Operation> operation;
        bool await_ready() const noexcept { return operation->done || operation->cancelled; }
        void await_suspend(std::coroutine_handle<> handle) { operation->waiters.push_back(handle); }
        T await_resume()
        {
            if (operation->cancelled)
                throw CallbackCacheCancelled();
            if (operation->error)
                std::rethrow_exception(operation->error);
            return *operation->result;
        }
    };

    static bool isNewOperationAllowed(const State &state)
    {
        log().d(QStringLiteral("CallbackCache:_isNewOperationAllowed"));
        return !state.operation || state.operation->done || state.operation->cancelled;
    }

    static bool isCacheExpired(const State &state)
    {
        log().d(QStringLiteral("CallbackCache:isCacheExpired"));
        if (!state.time)
            return false;
        return state.clock->steadyNow() > *state.time + state.lifetime; // exactly `lifetime` old is fresh
    }

    static void updateCache(State &state, const T &result)
    {
        log().d(QStringLiteral("CallbackCache:_updateCache"));
        state.value = result;
        state.time = state.clock->steadyNow();
    }

    static void disposeState(State &state)
    {
        log().d(QStringLiteral("CallbackCache:dispose"));
        std::shared_ptr<Operation> operation = std::move(state.operation);
        state.operation.reset();
        state.value.reset();
        state.time.reset();
        if (operation && !operation->done && !operation->cancelled) {
            operation->cancelled = true;
            operation->finish();
        }
    }

    static std::shared_ptr<Operation> start(const std::shared_ptr<State> &state, Loader loader, DeferredDone deferred,
                                            bool background)
    {
        auto operation = std::make_shared<Operation>();
        state->operation = operation;
        run(state, operation, std::move(loader), std::move(deferred), background);
        return operation;
    }

    static QCoro::Task<> run(std::shared_ptr<State> state, std::shared_ptr<Operation> operation, Loader loader,
                             DeferredDone deferred, bool background)
    {
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await loader());
        } catch (...) {
            error = std::current_exception();
        }
        if (operation->cancelled)
            co_return; // disposed meanwhile: nothing is stored or reported
        operation->done = true;
        if (error) {
            operation->error = error;
            if (background) {
                log().e(QStringLiteral("CallbackCache:onError"), error);
                disposeState(*state);
            }
        } else {
            operation->result = *result;
            updateCache(*state, *result);
            if (background && deferred) {
                try {
                    deferred(*result);
                } catch (...) {
                    log().e(QStringLiteral("CallbackCache:onDeferredDone"), std::current_exception());
                }
            }
        }
        operation->finish();
    }

    static QCoro::Task<T> getFrom(std::shared_ptr<State> state, Loader loader, DeferredDone onDeferredDone)
    {
        log().d(QStringLiteral("CallbackCache:get"));
        if (!state->value) {
            if (isNewOperationAllowed(*state))
                start(state, std::move(loader), {}, false);
            // A named awaiter: g++ 12 may destroy a temporary awaiter twice in `co_return co_await`.
            OperationAwaiter awaiter{state->operation};
            T result = co_await awaiter;
            co_return result;
        }
        if (isCacheExpired(*state) && isNewOperationAllowed(*state))
            start(state, std::move(loader), std::move(onDeferredDone), true);
        // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the cache.
        T value = *state->value;
        co_return value;
    }

    std::shared_ptr<State> m_state;
};

} // namespace merrow
