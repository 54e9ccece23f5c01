/*
 * Carries SIGINT and SIGTERM from signal context, where little is allowed, to the Qt event loop:
 * the signal handler writes one byte to a socket pair, and a notifier at the other end runs the
 * caller's function.
 */
#include "support/stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace merrow::test {

namespace {

int g_stopWriteFd = -1;

void onStopSignal(int)
{
    // The signal may land between a failed system call and the check of its errno.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopWriteFd, &byte, 1); // async-signal-safe
    errno = savedErrno;
}

} // namespace

void onStopSignals(QObject *context, std::function<void()> handler)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // Set before the signal handlers are installed, so they find a valid descriptor.
    g_stopWriteFd = fds[1];
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[0], handler = std::move(handler)] {
        char bytes[16];
        // Takes up to 16 bytes, so signals in quick succession can share one handler call.
        [[maybe_unused]] const ssize_t drained = ::read(fd, bytes, sizeof bytes);
        handler();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace merrow::test
