#include "platform/single_instance_guard.h"

#include "core/app_logs.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

namespace merrow {

namespace {

// One message per connection: "link\n", or "\n" for a plain activation.
constexpr char kTerminator = '\n';

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString serverName, QObject *parent)
    : DeepLinkSource(parent), m_serverName(std::move(serverName))
{}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::defaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("merrow-desk.instance"));
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    user.remove(QLatin1Char('/'));
    return QStringLiteral("merrow-desk-") + (user.isEmpty() ? QStringLiteral("user") : user);
}

std::optional<QString> SingleInstanceGuard::linkFromArguments(const QStringList &arguments)
{
    // Toolkit options and their values ("-platform offscreen") are not links: a link starts with a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (scheme.match(arguments.at(i)).hasMatch())
            return arguments.at(i);
    }
    return std::nullopt;
}

SingleInstanceGuard::Role SingleInstanceGuard::claim(const std::optional<QString> &link,
                                                     std::chrono::milliseconds timeout)
{
    log().d(QStringLiteral("SingleInstanceGuard:claim"));
    if (forward(link, timeout))
        return Role::secondary;
    if (listen())
        return Role::primary;
    // Nobody answered but the name is taken: a socket left behind by a program that crashed.
    QLocalServer::removeServer(m_serverName);
    if (listen())
        return Role::primary;
    log().w(QStringLiteral("SingleInstanceGuard:claim could not listen; running without the single-instance guard"),
            m_server ? m_server->errorString() : QString());
    return Role::failed;
}

bool SingleInstanceGuard::forward(const std::optional<QString> &link, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
    QByteArray message = link ? link->toUtf8() : QByteArray();
    if (message.size() > kMaxLinkBytes) {
        log().w(QStringLiteral("SingleInstanceGuard:forward the link is too long; only activating"));
        message.clear();
    }
    message.replace(kTerminator, ' ');
    message.append(kTerminator);
    socket.write(message);
    bool written = true;
    while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(static_cast<int>(timeout.count()));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(static_cast<int>(timeout.count()));
    if (!written)
        log().w(QStringLiteral("SingleInstanceGuard:forward the running program did not take the link"));
    return true;
}

bool SingleInstanceGuard::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::accept);
    }
    return m_server->listen(m_serverName);
}

void SingleInstanceGuard::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstanceGuard::readFrom(QLocalSocket *socket)
{
    try {
        while (socket->canReadLine()) {
            QByteArray line = socket->readLine(kMaxLinkBytes + 2);
            if (!line.endsWith(kTerminator)) {
                // A line longer than any link: drop the connection.
                log().w(QStringLiteral("SingleInstanceGuard:readFrom dropped an over-long message"));
                socket->abort();
                return;
            }
            line.chop(1);
            if (line.isEmpty())
                Q_EMIT activationRequested();
            else
                Q_EMIT linkReceived(QString::fromUtf8(line));
        }
        if (socket->bytesAvailable() > kMaxLinkBytes) {
            log().w(QStringLiteral("SingleInstanceGuard:readFrom dropped an over-long message"));
            socket->abort();
        }
    } catch (...) {
        log().e(QStringLiteral("SingleInstanceGuard:readFrom"), std::current_exception());
    }
}

} // namespace merrow
