/*
 * Supplies the time and runs timers that are known by number. schedule stores an entry in a map
 * under a new id, and the signals of the QTimer and of the context object carry only that id back,
 * so an entry removed meanwhile is simply not found. Timer is a handle that pairs such an id with
 * the object that issued it.
 */
#include "core/clock.h"

#include <QTimer>

#include <unordered_map>

namespace merrow {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

// Counts from an arbitrary start, so only differences between two readings mean anything; changes
// to the system time don't affect them.
Millis SystemClock::steadyNow() const
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

Timer &Timer::operator=(Timer &&other) noexcept
{
    // Without this check, moving a handle onto itself would cancel its own timer. Otherwise the
    // timer held so far is cancelled, and the source is emptied so that it can't cancel the one
    // taken over.
    if (this != &other) {
        cancel();
        m_timers = other.m_timers;
        m_id = other.m_id;
        other.m_timers = nullptr;
        other.m_id = 0;
    }
    return *this;
}

void Timer::cancel()
{
    if (m_timers && m_id)
        m_timers->cancel(m_id);
    m_timers = nullptr;
    m_id = 0;
}

bool Timer::isActive() const
{
    return m_timers && m_id && m_timers->isActive(m_id);
}

struct QtTimers::Impl {
    struct Entry {
        QTimer *timer = nullptr;
        QPointer<QObject> context;
        // Tells "no context was given" from "the context is gone"; the QPointer is null in both
        // cases.
        bool hasContext = false;
        std::function<void()> callback;
        QMetaObject::Connection contextGone; // the context's destroyed signal to this entry
    };
    // Starts at 1 because Timer takes 0 to mean that it holds no timer.
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Entry> entries;
};

QtTimers::QtTimers() : d(std::make_unique<Impl>())
{}

QtTimers::~QtTimers()
{
    // Both connections have the timer as their receiver, so deleting it also drops them, and no
    // signal can reach this object afterwards.
    for (auto &[id, entry] : d->entries)
        delete entry.timer;
}

std::uint64_t QtTimers::schedule(Millis delay, bool repeat, QObject *context, std::function<void()> callback)
{
    const std::uint64_t id = d->nextId++;
    auto *timer = new QTimer;
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    // A negative delay becomes 0 and fires as soon as the event loop allows.
    timer->setInterval(static_cast<int>(std::max<Millis::rep>(0, delay.count())));
    d->entries.emplace(id, Impl::Entry{timer, context, context != nullptr, std::move(callback), {}});
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat] {
        auto it = d->entries.find(id);
        if (it == d->entries.end())
            return;
        if (it->second.hasContext && !it->second.context) {
            cancel(id);
            return;
        }
        if (repeat) {
            auto run = it->second.callback; // the callback may cancel its own timer
            run();
            return;
        }
        // Moved out because cancel destroys the entry. With the entry gone before the call,
        // isActive is already false inside the callback.
        auto run = std::move(it->second.callback);
        cancel(id);
        run();
    });
    if (context)
        d->entries[id].contextGone = QObject::connect(context, &QObject::destroyed, timer, [this, id] { cancel(id); });
    timer->start();
    return id;
}

void QtTimers::cancel(std::uint64_t id)
{
    auto it = d->entries.find(id);
    if (it == d->entries.end())
        return;
    // The timer goes later (this may run in its own timeout); the context's signal must not reach
    // these timers once they are gone.
    QObject::disconnect(it->second.contextGone);
    it->second.timer->stop();
    it->second.timer->deleteLater();
    d->entries.erase(it);
}

bool QtTimers::isActive(std::uint64_t id) const
{
    return d->entries.count(id) != 0;
}

// The clock and timers are made on the first call and shared by every later caller; the result
// only points to them.
TimeSource TimeSource::system()
{
    static SystemClock clock;
    static QtTimers timers;
    return TimeSource{&clock, &timers};
}

} // namespace merrow
