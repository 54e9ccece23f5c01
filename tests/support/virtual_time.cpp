/*
 * Keeps timers in a map and fires them from advance, which moves the clock from one due time to
 * the next. Callbacks therefore see the time they were due, and may schedule or cancel timers as
 * they run.
 */
#include "virtual_time.h"

#include <QCoreApplication>

namespace merrow::test {

std::uint64_t VirtualTimers::schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback)
{
    const std::uint64_t id = m_nextId++;
    // A repeating timer needs at least 1 ms, or advance would fire it forever at one instant. With
    // a delay of 0 it is due at once and then each millisecond, so advancing by 5 ms fires it 6
    // times.
    const Millis interval = std::max(delay, Millis(repeat ? 1 : 0));
    m_entries.emplace(id,
                      Entry{m_clock.steadyNow() + std::max(delay, Millis(0)), interval, repeat, context,
                            context != nullptr, std::move(callback), m_nextOrder++});
    return id;
}

void VirtualTimers::cancel(std::uint64_t id)
{
    m_entries.erase(id);
}

// A 20 ms repeating timer and a 30 ms single one, advanced by 60 ms, fire at 20, 30, 40 and 60.
// The map is searched afresh each round because callbacks may change it.
void VirtualTimers::advance(Millis by)
{
    const Millis target = m_clock.steadyNow() + by;
    for (;;) {
        // Let queued Qt work (queued events of controllers) run before each timer.
        QCoreApplication::processEvents();
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (next == m_entries.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == m_entries.end())
            break;
        const Millis step = next->second.due - m_clock.steadyNow();
        if (step > Millis(0))
            m_clock.advance(step);
        const std::uint64_t id = next->first;
        Entry &entry = next->second;
        // The context object has been destroyed, so its timer is dropped without firing.
        // `hasContext` tells this from a timer scheduled without a context.
        if (entry.hasContext && !entry.context) {
            m_entries.erase(next);
            continue;
        }
        if (entry.repeat) {
            entry.due += entry.interval;
            // A new order number puts it behind other timers already waiting for the same moment.
            entry.order = m_nextOrder++;
            // Called through a copy, since the callback may cancel its own timer and so erase the
            // entry that holds it.
            auto callback = entry.callback;
            callback();
        } else {
            auto callback = std::move(entry.callback);
            // Erased first, so the timer is no longer active while its callback runs.
            m_entries.erase(id);
            callback();
        }
    }
    const Millis rest = target - m_clock.steadyNow();
    if (rest > Millis(0))
        m_clock.advance(rest);
    // Timers that these last events start wait for the next advance, even with no delay.
    QCoreApplication::processEvents();
}

} // namespace merrow::test
