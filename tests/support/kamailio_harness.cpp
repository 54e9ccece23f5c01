#include "support/kamailio_harness.h"

#include "support/child_process.h"
#include "support/server_crashes.h"
#include "support/test_tls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace merrow::test {

namespace {

int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

QString modulesFolder()
{
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/kamailio/modules", "/usr/lib/aarch64-linux-gnu/kamailio/modules",
          "/usr/lib/kamailio/modules", "/usr/local/lib64/kamailio/modules"}) {
        if (QFile::exists(QString::fromLatin1(path) + "/websocket.so"))
            return QString::fromLatin1(path) + "/";
    }
    return {};
}

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 candidate = name.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(proc.filePath(name + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children << candidate;
    }
    return children;
}

// Whether Kamailio `pid` holds the socket listening on 127.0.0.1:`port`. Between picking a free port
// and Kamailio binding it, a server of another test may take the port: a successful connect alone
// would then hand that server's Kamailio to this test, which loses it when the other test stops it.
// The main process opens the socket before it starts its workers and soon closes its own copy: from
// then on only its TCP main process, a child of it, holds it.
bool listensOn(qint64 pid, int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return true; // no way to tell: trust the connect
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
            inode = fields[9];
            break;
        }
    }
    if (inode.isEmpty())
        return false;
    const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    for (const qint64 process : QList<qint64>{pid} + childrenOf(pid)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process));
        for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = fds.filePath(name).toLocal8Bit();
            const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
            if (n > 0 && QLatin1String(target, n) == socket)
                return true;
        }
    }
    return false;
}

} // namespace

QList<KamailioHarness::User> KamailioHarness::defaultUsers()
{
    return {
        {"alice", "alice-secret-1"}, {"bob", "bob-secret-2"}, {"carol", "carol-secret-3"}, {"dave", "dave-secret-4"}};
}

QString KamailioHarness::binary()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("kamailio"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("kamailio"), {"/usr/sbin", "/usr/local/sbin"});
    if (path.isEmpty() || modulesFolder().isEmpty())
        return {};
    return path;
}

KamailioHarness::KamailioHarness(QList<User> users) : m_users(std::move(users)), m_port(freePort())
{}

KamailioHarness::~KamailioHarness()
{
    stop();
}

QString KamailioHarness::wssUrl() const
{
    return QStringLiteral("wss://127.0.0.1:%1").arg(m_port);
}

QString KamailioHarness::sipUri(const QString &user) const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(m_port);
}

QList<QSslCertificate> KamailioHarness::caCertificates() const
{
    return {testTls().caCert};
}

qint64 KamailioHarness::pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool KamailioHarness::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString KamailioHarness::output() const
{
    if (m_process)
        m_output += m_process->readAllStandardError() + m_process->readAllStandardOutput();
    return QString::fromUtf8(m_output);
}

void KamailioHarness::writeConfig()
{
    QFile templ(QStringLiteral(MERROW_SOURCE_DIR "/tests/support/kamailio/kamailio.cfg.in"));
    if (!templ.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the Kamailio configuration template");
    QString config = QString::fromUtf8(templ.readAll());
    QString users;
    for (const auto &user : m_users)
        users += QStringLiteral("\t$sht(users=>%1) = \"%2\";\n").arg(user.name, user.password);
    const TestTls &tls = testTls();
    config.replace("@DEBUG_LEVEL@", qEnvironmentVariableIsSet("MERROW_KAMAILIO_DEBUG") ? "3" : "1");
    config.replace("@PORT@", QString::number(m_port));
    config.replace("@MODULES@", modulesFolder());
    config.replace("@CERT@", tls.serverCertPath);
    config.replace("@KEY@", tls.serverKeyPath);
    config.replace("@MIN_EXPIRES@", "60");
    config.replace("@USERS@", users);
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for Kamailio");
    m_configPath = m_dir.filePath(QStringLiteral("kamailio.cfg"));
    QFile out(m_configPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(config.toUtf8()) < 0)
        throw std::runtime_error("cannot write the Kamailio configuration");
}

void KamailioHarness::start()
{
    if (isRunning())
        return;
    const QString program = binary();
    if (program.isEmpty())
        throw std::runtime_error("kamailio is not installed");
    // A first start may move to another port when the picked one was taken meanwhile; a restart
    // keeps the port its clients know.
    const int attempts = m_started ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        if (launch(program))
            return;
        if (attempt >= attempts)
            throw std::runtime_error("kamailio could not listen on port " + std::to_string(m_port) + ": "
                                     + output().toStdString());
        m_port = freePort();
    }
}

bool KamailioHarness::launch(const QString &program)
{
    writeConfig();
    m_output.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(m_forwardOutput ? QProcess::ForwardedChannels : QProcess::SeparateChannels);
    endWithParent(*m_process);
    m_process->start(program, {"-f", m_configPath, "-DD", "-E", "-m", "64", "-M", "8", "-w", m_dir.path()});
    if (!m_process->waitForStarted(5000))
        throw std::runtime_error("kamailio did not start: " + m_process->errorString().toStdString());

    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false; // most likely the port was taken: Kamailio exits when it can't bind
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
        if (probe.waitForConnected(200)) {
            probe.abort();
            if (listensOn(m_process->processId(), m_port)) {
                m_started = true;
                return true;
            }
        }
        // Also reaps the process when it exits: its state is only updated by waiting (or an event loop).
        m_process->waitForFinished(20);
    }
    const std::string log = output().toStdString();
    stop();
    throw std::runtime_error("kamailio did not accept connections within 10 s: " + log);
}

void KamailioHarness::stop()
{
    if (!m_process)
        return;
    stopChild(*m_process);
    if (noteServerCrashIn(m_output)) {
        std::fprintf(stderr, "kamailio on port %d crashed:\n", m_port);
        for (const QByteArray &line : m_output.split('\n'))
            if (line.contains("ALERT") || line.contains("CRITICAL"))
                std::fprintf(stderr, "%s\n", line.constData());
    }
    m_process.reset();
}

} // namespace merrow::test
