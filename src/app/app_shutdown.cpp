#include "app/app_shutdown.h"

#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/local_storage.h"
#include "platform/window_control.h"
#include "repositories/sipua_repository.h"

#include <QGuiApplication>

namespace merrow {

AppShutdown::AppShutdown(LocalStorage &store, SIPUARepository &sip, WindowControl &window, TimeSource time,
                         std::function<void()> quit, QObject *parent)
    : QObject(parent), m_store(store), m_sip(sip), m_window(window), m_time(time), m_quit(std::move(quit))
{
}

void AppShutdown::run()
{
    if (m_started)
        return;
    m_started = true;
    log().d(QStringLiteral("AppShutdown:run"));
    // The window goes at once; the loop runs on until the user agent has unregistered.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_window.setPreventClose(false);
    m_window.close();
    m_store.flush();
    m_sip.dispose();
    m_deadline = m_time.clock->steadyNow() + kStopLimit;
    if (m_sip.retiringCount() == 0) {
        finish();
        return;
    }
    m_poll = m_time.timers->periodic(kPoll, this, [this] {
        if (m_sip.retiringCount() == 0 || m_time.clock->steadyNow() >= m_deadline)
            finish();
    });
}

void AppShutdown::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_poll.cancel();
    if (m_sip.retiringCount() > 0)
        log().w(QStringLiteral("AppShutdown: the SIP user agent did not stop in time"));
    log().d(QStringLiteral("AppShutdown:quit"));
    m_quit();
}

} // namespace merrow
