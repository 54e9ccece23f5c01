#include "platform/desktop_sleep_helper.h"

#include "core/app_logs.h"

namespace merrow {

namespace {
QCoro::Task<> runPlain(std::function<void()> function)
{
    function();
    co_return;
}

QCoro::Task<> handle(QPointer<SystemPowerEvents> events, DesktopSleepHelper::Callbacks callbacks, QString event)
{
    log().d(QStringLiteral("DesktopSleepHelper:onEvent ") + event);
    if (event == QStringLiteral("woke_up")) {
        if (callbacks.wokeUp)
            co_await callbacks.wokeUp();
    } else if (event == QStringLiteral("terminate_app")) {
        if (callbacks.terminateApp)
            co_await callbacks.terminateApp();
        else if (events)
            events->terminateProcess();
    }
}
} // namespace

DesktopSleepHelper::Callback DesktopSleepHelper::plain(std::function<void()> function)
{
    return [function = std::move(function)] { return runPlain(function); };
}

DesktopSleepHelper::DesktopSleepHelper(SystemPowerEvents &events, Callbacks callbacks)
{
    QPointer<SystemPowerEvents> source(&events);
    m_registration = events.setHandler(
        [source, callbacks = std::move(callbacks)](const QString &event) { return handle(source, callbacks, event); });
}

} // namespace merrow
