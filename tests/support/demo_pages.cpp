/*
 * Answers a connection with one small HTML page over plain HTTP and then closes it. The
 * constructor listens and ties each accepted socket to answer(), which waits for a whole request
 * head, gets a title for the path from titleFor() and sends what response() builds. A socket
 * deletes itself once disconnected.
 */
#include "support/demo_pages.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace merrow::test {

namespace {

QByteArray response(int status, const QByteArray &reason, const QString &html)
{
    // Content-Length counts bytes, so the text is encoded before it is measured: an "é" is one
    // character but two bytes.
    const QByteArray body = html.toUtf8();
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

DemoPages::DemoPages(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system pick a free port, which baseUrl() then reads back.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("DemoPages: cannot listen: " + m_server->errorString().toStdString());
}

QString DemoPages::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QString DemoPages::titleFor(const QString &path)
{
    static const std::pair<const char *, const char *> pages[] = {
        {"/download/", "Download"},
        {"/terms-of-use/", "Terms of use"},
        {"/privacy-policy/", "Privacy policy"},
        {"/app/login", "Forgotten password"},
        {"/reports/", "Reports"},
    };
    // The first matching prefix wins: "/app/login?x" and "/app/login/new" both match, but
    // "/download" without its final slash gets "Demo page".
    for (const auto &[prefix, title] : pages) {
        if (path.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(title);
    }
    return path == QLatin1String("/") ? QStringLiteral("Support chat") : QStringLiteral("Demo page");
}

void DemoPages::answer(QTcpSocket *socket)
{
    // Peeking leaves the bytes in the socket, so a head that comes in pieces is seen from its
    // start each time. The one extra byte tells a full limit from an exceeded one.
    const QByteArray seen = socket->peek(kMaxHead + 1);
    if (!seen.contains("\r\n\r\n")) {
        if (seen.size() > kMaxHead) {
            socket->write(response(431, "Request Header Fields Too Large", QStringLiteral("Too large")));
            socket->disconnectFromHost();
        }
        return; // the rest of the head is still on its way
    }
    socket->disconnect(this); // one request per connection
    const QList<QByteArray> line = seen.left(seen.indexOf("\r\n")).split(' ');
    if (line.size() != 3 || line[0] != "GET") {
        socket->write(response(405, "Method Not Allowed", QStringLiteral("Only GET")));
        socket->disconnectFromHost();
        return;
    }
    QByteArray target = line[1];
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    const QString path = QString::fromLatin1(target.left(200));
    const QString title = titleFor(path);
    // Both values go in with one arg() call, so a "%1" inside the path is not replaced in turn.
    socket->write(response(
        200, "OK",
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                       "<h1>%1</h1><p>The Merrow Desk demo service shows this page in place of the web "
                       "site's page at <code>%2</code>. Nothing leaves this machine.</p></body></html>")
            .arg(title.toHtmlEscaped(), path.toHtmlEscaped())));
    socket->disconnectFromHost();
}

} // namespace merrow::test
