#include "platform/freedesktop_notifications.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace merrow {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{}

bool FreedesktopNotifications::requestPermission()
{
    // The desktop grants toasts to every program; there is nothing to ask.
    return true;
}

void FreedesktopNotifications::reportUnavailable(const QString &error)
{
    if (!m_unavailableLogged) {
        m_unavailableLogged = true;
        log().w(QStringLiteral("FreedesktopNotifications:show no notification service on the session bus"), error);
    }
    Q_EMIT failed(error);
}

void FreedesktopNotifications::show(const QString &title, const QString &body)
{
    if (!m_connection.isConnected()) {
        reportUnavailable(m_connection.lastError().message());
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    const QString appName = QGuiApplication::applicationDisplayName();
    // Servers may read simple markup in the body: the text is escaped so it is shown as written.
    call << appName << uint(0) << QStringLiteral("merrow-desk") << title << body.toHtmlEscaped() << QStringList()
         << QVariantMap() << int(-1);
    QDBusPendingCall pending = m_connection.asyncCall(call, 5000);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            reportUnavailable(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            return;
        }
        m_unavailableLogged = false;
        Q_EMIT delivered(reply.value());
    });
}

} // namespace merrow
