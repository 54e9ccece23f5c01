/*
 * Turns the named events of the platform's power source into awaited callbacks: listen installs
 * one handler, which starts a coroutine for each event.
 */
#include "repositories/power_repository.h"

#include "core/app_logs.h"
#include "platform/system_power_events.h"

#include <QPointer>

namespace merrow {

namespace {

QCoro::Task<> runPlain(std::function<void()> function)
{
    function();
    co_return;
}

// Takes everything by value, because the coroutine can be suspended in a callback after the
// handler's own call has returned.
QCoro::Task<> onPowerEvent(QPointer<SystemPowerEvents> events, PowerRepository::Callbacks callbacks, QString event)
{
    log().d(QStringLiteral("PowerRepository:onEvent ") + event);
    if (event == QStringLiteral("woke_up")) {
        if (callbacks.wokeUp)
            co_await callbacks.wokeUp();
    } else if (event == QStringLiteral("terminate_app")) {
        // A terminate callback replaces the direct ending of the process, so it takes over that
        // duty.
        if (callbacks.terminateApp)
            co_await callbacks.terminateApp();
        else if (events)
            events->terminateProcess();
    }
}

} // namespace

PowerRepository::Callback PowerRepository::plain(std::function<void()> function)
{
    return [function = std::move(function)] { return runPlain(function); };
}

Subscription PowerRepository::listen(Callbacks callbacks)
{
    QPointer<SystemPowerEvents> source(&m_events);
    return m_events.setHandler([source, callbacks = std::move(callbacks)](const QString &event) {
        return onPowerEvent(source, callbacks, event);
    });
}

} // namespace merrow
