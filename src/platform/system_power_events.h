#pragma once

#include "core/clock.h"
#include "core/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace merrow {

// Where power events come from (logind on Linux; tests inject a fake). The delay lock makes the
// system wait (within its own limit) before it sleeps or shuts down.
class PowerEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Asks for a delay lock for sleep and shutdown (asynchronous where the system answers later).
    virtual void takeDelayLock() = 0;
    virtual void releaseDelayLock() = 0;
    virtual bool hasDelayLock() const = 0;

Q_SIGNALS:
    void prepareForSleep(bool starting);    // true: going to sleep; false: woke up
    void prepareForShutdown(bool starting); // true: shutdown or log-off begins; false: it was cancelled
};

// logind over the system D-Bus: PrepareForSleep / PrepareForShutdown and a "delay" inhibitor.
class LogindPowerEventSource final : public PowerEventSource {
    Q_OBJECT
public:
    explicit LogindPowerEventSource(QObject *parent = nullptr);
    ~LogindPowerEventSource() override;
    void takeDelayLock() override;
    void releaseDelayLock() override;
    bool hasDelayLock() const override;
    bool isAvailable() const { return m_available; }

private Q_SLOTS:
    void onPrepareForSleep(bool starting);
    void onPrepareForShutdown(bool starting);

private:
    struct Lock;
    std::unique_ptr<Lock> m_lock;
    bool m_available = false;
    bool m_requesting = false;
};

// The process's power events as texts: "sleep", "woke_up" and "terminate_app" (shutdown, log-off,
// SIGTERM or SIGINT). One handler at a time: registering replaces the one before. While the handler of "sleep"
// runs, the delay lock is held; after "terminate_app" it is held until the process ends (the shutdown
// goes on after the handler returns); either at most `lockLimit`. Without a handler, "terminate_app"
// ends the process.
class SystemPowerEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<>(const QString &event)>;

    // `terminate` ends the process (default: quit the application's event loop). `watchSigterm`
    // turns SIGTERM and SIGINT into "terminate_app" (one instance per process may do so).
    SystemPowerEvents(std::unique_ptr<PowerEventSource> source, TimeSource time, std::function<void()> terminate = {},
                      bool watchSigterm = true, QObject *parent = nullptr);
    ~SystemPowerEvents() override;

    // The handler hears the events until its subscription is released (unless a later handler
    // replaced it meanwhile).
    [[nodiscard]] Subscription setHandler(Handler handler);
    void terminateProcess();
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    bool isWatchingSigterm() const { return m_sigterm != nullptr; }
    PowerEventSource *source() const { return m_source.get(); }

    static constexpr Millis lockLimit{4'000};

private:
    void clearHandler(std::uint64_t id);
    void deliver(const QString &event, bool holdsLock);
    static QCoro::Task<> run(QPointer<SystemPowerEvents> self, Handler handler, QString event, std::uint64_t lockTurn);
    void releaseLock(std::uint64_t lockTurn);

    std::unique_ptr<PowerEventSource> m_source;
    TimeSource m_time;
    std::function<void()> m_terminate;
    Handler m_handler;
    std::uint64_t m_handlerId = 0;
    std::uint64_t m_nextHandlerId = 1;
    std::uint64_t m_lockTurn = 0; // which event the lock is held for; a newer event takes over
    bool m_lockBusy = false;      // the lock is held for the handler of event m_lockTurn
    Timer m_lockLimit;
    class SigtermWatcher;
    std::unique_ptr<SigtermWatcher> m_sigterm;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace merrow
