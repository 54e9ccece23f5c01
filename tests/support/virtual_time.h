#pragma once

#include "core/clock.h"

#include <map>

namespace merrow::test {

// Virtual wall and steady time. Starts at a fixed local date so tests are repeatable.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0))) : m_wall(std::move(start)) {}
    QDateTime now() const override { return m_wall; }
    Millis steadyNow() const override { return m_steady; }

    void advance(Millis by)
    {
        m_wall = m_wall.addMSecs(by.count());
        m_steady += by;
    }
    void setWall(QDateTime wall) { m_wall = std::move(wall); }

private:
    QDateTime m_wall;
    Millis m_steady{1'000'000};
};

// Timers that fire only when the test advances time. Callbacks run in due order;
// callbacks scheduled while advancing fire in the same advance when they fall due.
class VirtualTimers final : public Timers {
public:
    explicit VirtualTimers(VirtualClock &clock) : m_clock(clock) {}

    std::uint64_t schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback) override;
    void cancel(std::uint64_t id) override;
    bool isActive(std::uint64_t id) const override { return m_entries.count(id) != 0; }

    // Moves time forward by `by`, firing every timer that falls due on the way.
    void advance(Millis by);
    // Fires timers due now without moving time (e.g. zero-delay timers).
    void runDue() { advance(Millis(0)); }
    std::size_t pending() const { return m_entries.size(); }

    TimeSource source() { return TimeSource{&m_clock, this}; }

private:
    struct Entry {
        Millis due;
        Millis interval;
        bool repeat;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
        std::uint64_t order;
    };
    VirtualClock &m_clock;
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_nextOrder = 1;
};

} // namespace merrow::test
