#pragma once

#include "core/subscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace merrow {

// The ordered listeners of a source (a channel, a monitor, a device list). add() returns the
// listener's subscription: releasing it removes that listener, and only it (a listener added twice
// is called twice, each call has its own subscription). Once the list is gone, releasing does
// nothing.
//
// While forEach() delivers: a listener removed by an earlier call is skipped, one added meanwhile
// waits for the next delivery, and the delivery stops at once when a call destroyed the list (with
// its owner). The listener being called stays alive until its call returns, even when it removes
// itself.
template <class L>
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList &) = delete;
    ListenerList &operator=(const ListenerList &) = delete;

    // `onRelease` (when given) runs when the subscription removes the listener, before it goes.
    [[nodiscard]] Subscription add(L listener, std::function<void()> onRelease = {})
    {
        const std::uint64_t id = m_nextId++;
        m_entries.push_back(Entry{id, std::make_shared<const L>(std::move(listener))});
        return Subscription(m_alive, [this, id, onRelease = std::move(onRelease)] {
            if (onRelease)
                onRelease();
            remove(id);
        });
    }

    // Removes every listener; their subscriptions then release nothing.
    void clear() { m_entries.clear(); }

    // Calls `deliver(listener)` for each listener present now, in order (see the class comment).
    // Exceptions of `deliver` propagate.
    template <class F>
    void forEach(F deliver)
    {
        const std::weak_ptr<int> alive = m_alive;
        const std::vector<Entry> present = m_entries;
        for (const Entry &entry : present) {
            if (alive.expired())
                return;
            if (!contains(entry.id))
                continue;
            deliver(*entry.listener);
        }
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const L> listener;
    };

    bool contains(std::uint64_t id) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry &entry) { return entry.id == id; });
    }
    void remove(std::uint64_t id)
    {
        std::erase_if(m_entries, [id](const Entry &entry) { return entry.id == id; });
    }

    std::vector<Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace merrow
