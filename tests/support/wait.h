#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace merrow::test {

// Processes Qt events until `done` holds or `timeout` has passed; returns `done()`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A started coroutine whose outcome the test looks at later (after advancing virtual time,
// after the network has answered, ...).
template <class T>
class TaskProbe {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
    };

public:
    explicit TaskProbe(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { run(std::move(task), m_state); }

    bool isDone() const { return m_state->done; }
    // Processes events until the coroutine has finished; false on timeout.
    bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        auto state = m_state;
        return waitUntil([state] { return state->done; }, timeout);
    }
    // The failure, or null when it succeeded (or has not finished).
    std::exception_ptr error() const { return m_state->error; }
    // The result; rethrows the failure; throws when the coroutine has not finished.
    Value result() const
    {
        if (!m_state->done)
            throw std::logic_error("the coroutine has not finished");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return *m_state->value;
    }
    // Waits, then gives the result.
    Value get(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        if (!wait(timeout))
            throw std::runtime_error("the coroutine did not finish in time");
        return result();
    }

private:
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value = true;
            } else {
                state->value = co_await std::move(task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
};

template <class T>
TaskProbe<T> startTask(QCoro::Task<T> task)
{
    return TaskProbe<T>(std::move(task));
}

} // namespace merrow::test
