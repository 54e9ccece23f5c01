#pragma once

#include "core/app_logs.h"
#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>

namespace merrow {

// The name of an event type in handler labels ("IncomeCallVoIPEvent"), without its namespace.
QString eventTypeName(const std::type_info &type);

// The part of a controller that does not depend on its state type: the event queue, handler
// bookkeeping, closing and error handling.
class BlocBase : public QObject {
    Q_OBJECT
public:
    explicit BlocBase(QString name, TimeSource time, QObject *parent = nullptr);
    ~BlocBase() override;

    const QString &name() const { return m_name; }
    bool isClosed() const { return m_closed; }
    // Stops the controller: no handler starts and no state is emitted from now on. Handlers waiting
    // in delay() resume at once and must see isClosed() and return.
    void close();
    // Closes the controller and deletes it once no handler of it is running.
    void dispose();
    int runningHandlers() const { return m_running; }

    // co_await delay(1s) inside a handler: resumes after the delay, or at once when the controller
    // closes meanwhile.
    struct DelayAwaiter {
        BlocBase *bloc;
        Millis delay;
        bool await_ready() const noexcept { return bloc->isClosed(); }
        void await_suspend(std::coroutine_handle<> handle) { bloc->suspendFor(delay, handle); }
        void await_resume() const noexcept {}
    };
    DelayAwaiter delay(Millis delay) { return DelayAwaiter{this, delay}; }

    TimeSource time() const { return m_time; }

Q_SIGNALS:
    void stateChanged();
    void closed();

protected:
    // Queues the start of one event's handler; queued starts run in order from the event loop.
    void enqueue(std::function<void()> start);
    // "VoIPBloc:IncomeCallVoIPEvent": names a handler in logs and error reports.
    QString labelOf(const std::type_info &event) const { return m_name + u':' + eventTypeName(event); }

    void handlerStarted() { ++m_running; }
    void handlerFinished();
    void handleError(const QString &label, std::exception_ptr error);
    static QCoro::Task<> guard(QPointer<BlocBase> self, QString label, std::shared_ptr<const void> keepAlive,
                               QCoro::Task<> task);

private:
    void drain();
    void suspendFor(Millis delay, std::coroutine_handle<> handle);

    QString m_name;
    TimeSource m_time;
    bool m_closed = false;
    bool m_disposeRequested = false;
    bool m_drainScheduled = false;
    int m_running = 0;
    std::deque<std::function<void()>> m_queue;
    struct PendingDelay {
        Timer timer;
        std::coroutine_handle<> handle;
    };
    std::unordered_map<std::uint64_t, PendingDelay> m_delays;
    std::uint64_t m_nextDelay = 1;
};

// A controller over a value state and a closed set of events. `Event` is a std::variant of the event
// types; the controller `Derived` handles each of them with an overload `handle(const E &)` returning
// void or QCoro::Task<> (declare `friend Bloc;` when they are private). A missing overload fails to
// compile where the controller is defined, not at run time.
// Events are queued by add() and their handlers start in arrival order; a handler returning
// QCoro::Task<> may wait, and later handlers run meanwhile. After every co_await a handler checks
// isClosed() before it touches anything.
template <class Derived, class State, class Event>
class Bloc : public BlocBase {
public:
    using StateType = State;
    using EventType = Event;

    Bloc(QString name, State initial, TimeSource time, QObject *parent = nullptr)
        : BlocBase(std::move(name), time, parent), m_state(std::move(initial))
    {}

    const State &state() const { return m_state; }

    void add(Event event)
    {
        if (isClosed())
            return;
        enqueue([this, event = std::make_shared<const Event>(std::move(event))]() mutable {
            std::visit([this, &event](const auto &e) { this->start(e, event); }, *event);
        });
    }

protected:
    // Publishes a new state; nothing happens when closed or when it equals the current one.
    void emit(State state)
    {
        if (isClosed() || state == m_state)
            return;
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    template <class E>
    void start(const E &e, const std::shared_ptr<const Event> &keepAlive)
    {
        static_assert(
            requires(Derived & bloc, const E &event) { bloc.handle(event); },
            "the controller has no handle() for one of the events of its set");
        auto &self = static_cast<Derived &>(*this);
        using Result = decltype(self.handle(e));
        static_assert(std::is_void_v<Result> || std::is_same_v<Result, QCoro::Task<>>,
                      "handlers return void or QCoro::Task<>");
        handlerStarted();
        if constexpr (std::is_void_v<Result>) {
            try {
                self.handle(e);
            } catch (...) {
                handleError(labelOf(typeid(E)), std::current_exception());
            }
            handlerFinished();
        } else {
            std::optional<QCoro::Task<>> task;
            try {
                task.emplace(self.handle(e));
            } catch (...) {
                handleError(labelOf(typeid(E)), std::current_exception());
                handlerFinished();
                return;
            }
            // Runs on its own and finishes the handler; the event lives as long as the handler.
            guard(QPointer<BlocBase>(this), labelOf(typeid(E)), keepAlive, std::move(*task));
        }
    }

    State m_state;
};

// A callback that hands its value to `bloc` as the event `E{value}`, unless the controller has
// closed or gone meanwhile (for results that arrive long after the call that asked for them).
template <class E, class B>
auto addingEvent(B *bloc)
{
    return [self = QPointer<B>(bloc)](const auto &value) {
        if (self && !self->isClosed())
            self->add(E{value});
    };
}

// Owns a controller for a view or a route: disposing it when the owner goes.
template <class B>
struct BlocDisposer {
    void operator()(B *bloc) const
    {
        if (bloc)
            bloc->dispose();
    }
};
template <class B>
using BlocHandle = std::unique_ptr<B, BlocDisposer<B>>;

// Renders `view` from the controller's state now and on every new state.
template <class B, class Render>
void bindView(QObject *view, B *bloc, Render render)
{
    render(bloc->state());
    QObject::connect(bloc, &BlocBase::stateChanged, view, [bloc, render]() mutable { render(bloc->state()); });
}

// Runs a one-shot effect (snack bar, navigation) once for each new state; never on a repaint.
template <class B, class Effect>
void listenBloc(QObject *context, B *bloc, Effect effect)
{
    QObject::connect(bloc, &BlocBase::stateChanged, context, [bloc, effect]() mutable { effect(bloc->state()); });
}

} // namespace merrow
