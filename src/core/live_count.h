#pragma once

#include <atomic>

namespace merrow {

// Counts the live objects of a kind across the process, for leak checks in tests and benchmarks:
// a member `LiveCount<Kind> m_live;` counts each object that has it, and LiveCount<Kind>::value()
// reads the count. Counting a kind through several types (one tag) sums them.
template <typename Kind>
class LiveCount {
public:
    LiveCount() noexcept { ++s_count; }
    LiveCount(const LiveCount &) noexcept { ++s_count; }
    LiveCount &operator=(const LiveCount &) noexcept { return *this; }
    ~LiveCount() { --s_count; }

    static int value() noexcept { return s_count.load(); }

private:
    static inline std::atomic<int> s_count{0};
};

} // namespace merrow
