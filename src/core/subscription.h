#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace merrow {

// One registration with a source (a listener in a list, a handler, a connection), kept for as long
// as its holder keeps it: reset() or destruction runs the source's release once. The owner of a
// callback holds its subscription, so the callback never outlives its owner.
//
// The source hands out a weak pointer to something it owns (its liveness token): once the source is
// gone, releasing does nothing, so a subscription may outlive what it subscribed to. A release may
// run while the source delivers (a callback that drops its own or another subscription); the source
// documents what a delivery in progress does then (core/listener_list.h).
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    // `release` runs at most once, and only while `source` has not expired.
    Subscription(std::weak_ptr<const void> source, std::function<void()> release)
        : m_source(std::move(source)), m_release(std::move(release))
    {}
    // A connection of a Qt signal to a callable: releasing disconnects it (nothing when the sender is
    // gone already).
    static Subscription ofConnection(QMetaObject::Connection connection)
    {
        Subscription subscription;
        subscription.m_release = [connection] { QObject::disconnect(connection); };
        return subscription;
    }

    Subscription(Subscription &&other) noexcept
        : m_source(std::move(other.m_source)), m_release(std::exchange(other.m_release, nullptr))
    {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_source = std::move(other.m_source);
            m_release = std::exchange(other.m_release, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    // Releases the registration now; later calls do nothing.
    void reset()
    {
        auto release = std::exchange(m_release, nullptr);
        const bool sourceAlive = !m_source || !m_source->expired();
        m_source.reset();
        if (release && sourceAlive)
            release();
    }

    // Not released yet, and its source still exists.
    bool isActive() const { return m_release && (!m_source || !m_source->expired()); }

private:
    std::optional<std::weak_ptr<const void>> m_source; // none: the release checks for itself
    std::function<void()> m_release;
};

} // namespace merrow
