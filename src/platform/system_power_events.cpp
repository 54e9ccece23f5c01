#include "platform/system_power_events.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace merrow {

namespace {
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kInhibitCallTimeoutMs = 2000;
} // namespace

// ---- logind ----

struct LogindPowerEventSource::Lock {
    QDBusUnixFileDescriptor fd; // closing it releases the inhibitor
};

LogindPowerEventSource::LogindPowerEventSource(QObject *parent)
    : PowerEventSource(parent), m_lock(std::make_unique<Lock>())
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        log().w(QStringLiteral("LogindPowerEventSource:init"), QStringLiteral("the system bus is not available"));
        return;
    }
    const bool sleep = bus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                                   SLOT(onPrepareForSleep(bool)));
    const bool shutdown = bus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"),
                                      this, SLOT(onPrepareForShutdown(bool)));
    m_available = sleep && shutdown;
    if (!m_available)
        log().w(QStringLiteral("LogindPowerEventSource:init"), QStringLiteral("cannot listen to logind"));
}

LogindPowerEventSource::~LogindPowerEventSource() = default;

void LogindPowerEventSource::takeDelayLock()
{
    if (!m_available || m_requesting || m_lock->fd.isValid())
        return;
    m_requesting = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown") << QCoreApplication::applicationName()
         << QStringLiteral("Ending calls and closing connections") << QStringLiteral("delay");
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, kInhibitCallTimeoutMs), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        m_requesting = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            log().w(QStringLiteral("LogindPowerEventSource:takeDelayLock"), reply.error().message());
            return;
        }
        m_lock->fd = reply.value();
    });
}

void LogindPowerEventSource::releaseDelayLock()
{
    m_lock->fd = QDBusUnixFileDescriptor();
}

bool LogindPowerEventSource::hasDelayLock() const
{
    return m_lock->fd.isValid();
}

void LogindPowerEventSource::onPrepareForSleep(bool starting)
{
    Q_EMIT prepareForSleep(starting);
}

void LogindPowerEventSource::onPrepareForShutdown(bool starting)
{
    Q_EMIT prepareForShutdown(starting);
}

// ---- SIGTERM ----

#ifdef Q_OS_UNIX
namespace {
volatile std::sig_atomic_t g_sigtermWriteFd = -1; // read by the signal handler

void onSigterm(int)
{
    const int savedErrno = errno;
    const int fd = g_sigtermWriteFd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1); // async-signal-safe
    }
    errno = savedErrno;
}
} // namespace

// SIGTERM and SIGINT through a self-pipe: the handler only writes one byte; the event loop reads it.
class SystemPowerEvents::SigtermWatcher {
public:
    explicit SigtermWatcher(std::function<void()> onSignal)
    {
        if (g_sigtermWriteFd >= 0)
            throw std::runtime_error("SIGTERM is already watched");
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
            throw std::runtime_error("socketpair failed");
        ::fcntl(m_fds[0], F_SETFL, ::fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) | O_NONBLOCK);
        g_sigtermWriteFd = m_fds[1];
        m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this, onSignal] {
            char buffer[16];
            while (::read(m_fds[0], buffer, sizeof buffer) > 0) {}
            onSignal();
        });
        struct sigaction action {};
        action.sa_handler = onSigterm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &m_previous);
        ::sigaction(SIGINT, &action, &m_previousInt);
    }
    ~SigtermWatcher()
    {
        ::sigaction(SIGTERM, &m_previous, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        g_sigtermWriteFd = -1;
        m_notifier.reset();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

private:
    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous {};
    struct sigaction m_previousInt {};
};
#else
class SystemPowerEvents::SigtermWatcher {
public:
    explicit SigtermWatcher(std::function<void()>) {}
};
#endif

// ---- SystemPowerEvents ----

namespace {
bool isTermination(const QString &event)
{
    return event == QStringLiteral("terminate_app");
}
} // namespace

SystemPowerEvents::SystemPowerEvents(std::unique_ptr<PowerEventSource> source, TimeSource time,
                                     std::function<void()> terminate, bool watchSigterm, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_time(time), m_terminate(std::move(terminate))
{
    if (!m_terminate)
        m_terminate = [] { QCoreApplication::quit(); };
    QObject::connect(m_source.get(), &PowerEventSource::prepareForSleep, this, [this](bool starting) {
        if (starting) {
            deliver(QStringLiteral("sleep"), true);
        } else {
            releaseLock(m_lockTurn); // a sleep handler still running holds the system no longer
            m_source->takeDelayLock();
            deliver(QStringLiteral("woke_up"), false);
        }
    });
    QObject::connect(m_source.get(), &PowerEventSource::prepareForShutdown, this, [this](bool starting) {
        if (starting) {
            deliver(QStringLiteral("terminate_app"), true);
        } else {
            releaseLock(m_lockTurn); // the shutdown was cancelled: a lock still held goes, a new one is taken
            m_source->takeDelayLock();
        }
    });
    if (watchSigterm) {
        try {
            m_sigterm = std::make_unique<SigtermWatcher>([this] {
                log().d(QStringLiteral("SystemPowerEvents:onSigterm"));
                deliver(QStringLiteral("terminate_app"), false);
            });
        } catch (...) {
            log().e(QStringLiteral("SystemPowerEvents:watchSigterm"), std::current_exception());
        }
    }
    m_source->takeDelayLock();
}

SystemPowerEvents::~SystemPowerEvents() = default;

Subscription SystemPowerEvents::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    const std::uint64_t id = m_handlerId = m_nextHandlerId++;
    return Subscription(m_alive, [this, id] { clearHandler(id); });
}

void SystemPowerEvents::clearHandler(std::uint64_t id)
{
    if (id != m_handlerId)
        return; // replaced meanwhile
    m_handler = nullptr;
    m_handlerId = 0;
}

void SystemPowerEvents::terminateProcess()
{
    log().d(QStringLiteral("SystemPowerEvents:terminateProcess"));
    m_terminate();
}

void SystemPowerEvents::deliver(const QString &event, bool holdsLock)
{
    log().d(QStringLiteral("SystemPowerEvents:onEvent ") + event);
    std::uint64_t turn = 0;
    if (holdsLock) {
        turn = ++m_lockTurn;
        m_lockBusy = true;
        m_lockLimit = m_time.timers->singleShot(lockLimit, this, [this, turn] { releaseLock(turn); });
    }
    if (!m_handler) {
        if (isTermination(event)) {
            terminateProcess();
            return; // the lock goes with the process (or at its limit)
        }
        releaseLock(turn);
        return;
    }
    run(QPointer<SystemPowerEvents>(this), m_handler, event, turn);
}

QCoro::Task<> SystemPowerEvents::run(QPointer<SystemPowerEvents> self, Handler handler, QString event,
                                     std::uint64_t lockTurn)
{
    try {
        co_await handler(event);
    } catch (...) {
        log().e(QStringLiteral("SystemPowerEvents:onEvent"), std::current_exception());
    }
    // A termination handler only starts the program's shutdown (calls ended, unregistered, the
    // store written), which goes on after it returns: the system waits for the process to end, or
    // for the lock's limit.
    if (self && !isTermination(event))
        self->releaseLock(lockTurn);
}

void SystemPowerEvents::releaseLock(std::uint64_t lockTurn)
{
    if (lockTurn == 0 || lockTurn != m_lockTurn || !m_lockBusy)
        return;
    m_lockBusy = false;
    m_lockLimit.cancel();
    m_source->releaseDelayLock();
}

} // namespace merrow
