#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace merrow {

using Millis = std::chrono::milliseconds;

// Time as the program sees it. Wall time for deadlines that must survive a suspend,
// steady time for lifetimes and intervals.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;    // wall clock, local time
    virtual Millis steadyNow() const = 0; // monotonic, arbitrary origin
    QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    Millis steadyNow() const override;
};

class Timers;

// Handle of a scheduled callback. Destroying or cancelling it stops the callback;
// it is move-only so that one owner decides the callback's fate.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    Timer(Timers *timers, std::uint64_t id) : m_timers(timers), m_id(id) {}
    Timer(Timer &&other) noexcept { *this = std::move(other); }
    Timer &operator=(Timer &&other) noexcept;
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;
    ~Timer() { cancel(); }

    void cancel();
    bool isActive() const;
    // Lets the callback run on its own: the handle no longer cancels it.
    void detach()
    {
        m_timers = nullptr;
        m_id = 0;
    }

private:
    Timers *m_timers = nullptr;
    std::uint64_t m_id = 0;
};

// Every wait of the program goes through this interface, so tests can advance virtual time.
// A callback tied to a context object never runs after that object is destroyed.
class Timers {
public:
    virtual ~Timers() = default;

    Timer singleShot(Millis delay, QObject *context, std::function<void()> callback)
    {
        return Timer(this, schedule(delay, false, context, std::move(callback)));
    }
    Timer periodic(Millis interval, QObject *context, std::function<void()> callback)
    {
        return Timer(this, schedule(interval, true, context, std::move(callback)));
    }

    // co_await timers.delay(1s): resumes the coroutine after the delay. Destroying the
    // suspended coroutine cancels the wait.
    struct DelayAwaiter {
        Timers *timers;
        Millis delay;
        Timer timer{};
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            timer = timers->singleShot(delay, nullptr, [handle] { handle.resume(); });
        }
        void await_resume() noexcept { timer.detach(); }
    };
    DelayAwaiter delay(Millis delay) { return DelayAwaiter{this, delay}; }

    virtual std::uint64_t schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback) = 0;
    virtual void cancel(std::uint64_t id) = 0;
    virtual bool isActive(std::uint64_t id) const = 0;
};

// Timers on the Qt event loop.
class QtTimers final : public Timers {
public:
    QtTimers();
    ~QtTimers() override;
    std::uint64_t schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback) override;
    void cancel(std::uint64_t id) override;
    bool isActive(std::uint64_t id) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process's clock and timers; tests hand their virtual ones to the objects they build.
struct TimeSource {
    Clock *clock = nullptr;
    Timers *timers = nullptr;
    static TimeSource system();
};

} // namespace merrow
