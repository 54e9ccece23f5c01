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
#include <set>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace merrow {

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
    template <class E>
    void registerHandler(std::function<void(std::shared_ptr<const E>)> start)
    {
        m_handlers[std::type_index(typeid(E))] = [start = std::move(start)](std::shared_ptr<const void> event) {
            start(std::static_pointer_cast<const E>(std::move(event)));
        };
    }
    void enqueue(std::type_index type, std::shared_ptr<const void> event, const char *typeName);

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
    struct Queued {
        std::type_index type;
        std::shared_ptr<const void> event;
        const char *typeName;
    };
    std::deque<Queued> m_queue;
    std::unordered_map<std::type_index, std::function<void(std::shared_ptr<const void>)>> m_handlers;
    struct PendingDelay {
        Timer timer;
        std::coroutine_handle<> handle;
    };
    std::unordered_map<std::uint64_t, PendingDelay> m_delays;
    std::uint64_t m_nextDelay = 1;
};

// A controller over a value state. Events are queued by add() and their handlers start in arrival
// order; a handler returning QCoro::Task<> may wait, and later handlers run meanwhile. After every
// co_await a handler checks isClosed() before it touches anything.
template <class State>
class Bloc : public BlocBase {
public:
    Bloc(QString name, State initial, TimeSource time, QObject *parent = nullptr)
        : BlocBase(std::move(name), time, parent), m_state(std::move(initial))
    {}

    const State &state() const { return m_state; }

    template <class E>
    void add(E event)
    {
        if (isClosed())
            return;
        enqueue(std::type_index(typeid(E)), std::make_shared<const E>(std::move(event)), typeid(E).name());
    }

protected:
    // Registers the one handler of events of type E. The handler takes `const E&` and returns void
    // or QCoro::Task<>. `label` names it in logs ("CoreBloc:_onCheckVersion").
    template <class E, class F>
    void on(QString label, F handler)
    {
        QPointer<BlocBase> self(this);
        registerHandler<E>([this, self, label, handler = std::move(handler)](std::shared_ptr<const E> event) mutable {
            using Result = std::invoke_result_t<F &, const E &>;
            handlerStarted();
            if constexpr (std::is_void_v<Result>) {
                try {
                    handler(*event);
                } catch (...) {
                    handleError(label, std::current_exception());
                }
                handlerFinished();
            } else {
                static_assert(std::is_same_v<Result, QCoro::Task<>>, "handlers return void or QCoro::Task<>");
                std::optional<QCoro::Task<>> task;
                try {
                    task.emplace(handler(*event));
                } catch (...) {
                    handleError(label, std::current_exception());
                    handlerFinished();
                    return;
                }
                guard(self, label, event, std::move(*task)); // runs on its own; finishes the handler
            }
        });
    }

    // Publishes a new state; nothing happens when closed or when it equals the current one.
    void emit(State state)
    {
        if (isClosed() || state == m_state)
            return;
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

private:
    State m_state;
};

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
