#pragma once

#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QObject>

namespace merrow {

// Toasts through org.freedesktop.Notifications on a D-Bus session bus. Calls are asynchronous;
// when no notification service answers, that is logged once and the program goes on.
class FreedesktopNotifications final : public QObject, public DesktopNotifications {
    Q_OBJECT
public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    static constexpr auto kInterface = "org.freedesktop.Notifications";

    explicit FreedesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      QObject *parent = nullptr);

    bool requestPermission() override;
    void show(const QString &title, const QString &body) override;

Q_SIGNALS:
    // A toast was taken by the service (its id), or could not be shown.
    void delivered(uint id);
    void failed(const QString &error);

private:
    void reportUnavailable(const QString &error);

    QDBusConnection m_connection;
    bool m_unavailableLogged = false;
};

} // namespace merrow
