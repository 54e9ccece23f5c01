#include "bloc/bloc.h"

#include <QTimer>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <cstdlib>

namespace merrow {

QString eventTypeName(const std::type_info &type)
{
    QString name;
#if __has_include(<cxxabi.h>)
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
#else
    name = QString::fromLatin1(type.name());
#endif
    // "struct merrow::X" (MSVC) or "merrow::X": the last name alone.
    return name.mid(name.lastIndexOf(u':') + 1).section(u' ', -1);
}

BlocBase::BlocBase(QString name, TimeSource time, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_time(time)
{}

BlocBase::~BlocBase()
{
    close();
    if (m_running > 0)
        log().w(m_name + QStringLiteral(": destroyed while %1 handler(s) still run").arg(m_running));
}

void BlocBase::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_queue.clear();
    Q_EMIT closed();
    // Wake handlers that wait in delay(): they see isClosed() and return.
    auto delays = std::move(m_delays);
    m_delays.clear();
    for (auto &[id, pending] : delays) {
        pending.timer.cancel();
        pending.handle.resume();
    }
}

void BlocBase::dispose()
{
    close();
    m_disposeRequested = true;
    if (m_running == 0)
        deleteLater();
}

void BlocBase::handlerFinished()
{
    --m_running;
    if (m_running == 0 && m_disposeRequested)
        deleteLater();
}

void BlocBase::handleError(const QString &label, std::exception_ptr error)
{
    log().reportUncaught(label.isEmpty() ? m_name : label, error);
}

void BlocBase::enqueue(std::function<void()> start)
{
    m_queue.push_back(std::move(start));
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, &BlocBase::drain, Qt::QueuedConnection);
}

void BlocBase::drain()
{
    m_drainScheduled = false;
    while (!m_queue.empty() && !m_closed) {
        auto next = std::move(m_queue.front());
        m_queue.pop_front();
        next();
    }
}

QCoro::Task<> BlocBase::guard(QPointer<BlocBase> self, QString label, std::shared_ptr<const void> keepAlive,
                              QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (self)
            self->handleError(label, std::current_exception());
        else
            log().reportUncaught(label, std::current_exception());
    }
    keepAlive.reset();
    if (self)
        self->handlerFinished();
}

void BlocBase::suspendFor(Millis delay, std::coroutine_handle<> handle)
{
    const std::uint64_t id = m_nextDelay++;
    Timer timer = m_time.timers->singleShot(delay, this, [this, id] {
        auto it = m_delays.find(id);
        if (it == m_delays.end())
            return;
        auto waiting = it->second.handle;
        it->second.timer.detach();
        m_delays.erase(it);
        waiting.resume();
    });
    m_delays.emplace(id, PendingDelay{std::move(timer), handle});
}

} // namespace merrow
