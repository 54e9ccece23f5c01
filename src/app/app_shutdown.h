#pragma once

#include "core/clock.h"

#include <QObject>

#include <functional>

namespace merrow {

class LocalStorage;
class SIPUARepository;
class WindowControl;

// Ends the signed-in program without cutting anything off: the window lets go of its close
// interception and closes, the store is written out, the SIP user agent is stopped (it sends its
// unREGISTER), and the event loop quits once that agent has finished stopping, or after
// `kStopLimit` when it does not.
class AppShutdown : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kStopLimit{3'000};
    static constexpr Millis kPoll{20};

    // `quit` ends the event loop (the program passes QCoreApplication::quit).
    AppShutdown(LocalStorage &store, SIPUARepository &sip, WindowControl &window, TimeSource time,
                std::function<void()> quit, QObject *parent = nullptr);

    // Runs the steps above; a second call does nothing.
    void run();
    bool isRunning() const { return m_started; }

private:
    void finish();

    LocalStorage &m_store;
    SIPUARepository &m_sip;
    WindowControl &m_window;
    TimeSource m_time;
    std::function<void()> m_quit;
    bool m_started = false;
    bool m_finished = false;
    Millis m_deadline{0};
    Timer m_poll;
};

} // namespace merrow
