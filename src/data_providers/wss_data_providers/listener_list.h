#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace merrow {

// The ordered listeners of a channel. Listeners are compared by identity: the same listener added
// twice is called twice, and a removal removes one occurrence. The list holds listeners weakly, so a
// listener whose owner is gone is never called.
template <class L>
class ListenerList {
public:
    struct Entry {
        std::uint64_t id;
        std::weak_ptr<const L> listener;
    };

    void add(const std::shared_ptr<const L> &listener)
    {
        if (listener)
            m_entries.push_back(Entry{m_nextId++, listener});
    }

    void removeFirst(const std::shared_ptr<const L> &listener)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry &entry) { return entry.listener.lock() == listener; });
        if (it != m_entries.end())
            m_entries.erase(it);
    }

    void clear() { m_entries.clear(); }

    // Drops the entries whose owners are gone and returns the rest, in order.
    std::vector<Entry> snapshot()
    {
        std::erase_if(m_entries, [](const Entry &entry) { return entry.listener.expired(); });
        return m_entries;
    }

    // Calls `deliver(listener)` for each listener present now, in order. A listener removed by an
    // earlier call is skipped, one added meanwhile waits for the next message; stops at once when
    // `alive` expires (a callback destroyed the list's owner). Exceptions of `deliver` propagate.
    template <class F>
    void forEach(const std::weak_ptr<void> &alive, F deliver)
    {
        for (const Entry &entry : snapshot()) {
            if (!contains(entry.id))
                continue;
            const auto listener = entry.listener.lock();
            if (!listener)
                continue;
            deliver(*listener);
            if (alive.expired())
                return;
        }
    }

    bool contains(std::uint64_t id) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry &entry) { return entry.id == id; });
    }

    std::size_t size() const
    {
        return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                                      [](const Entry &entry) { return !entry.listener.expired(); }));
    }

private:
    std::vector<Entry> m_entries;
    std::uint64_t m_nextId = 1;
};

} // namespace merrow
