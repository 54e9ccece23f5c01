#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace merrow::test {

// A private D-Bus session bus for one test binary: a dbus-daemon started by the test and stopped
// by its process id when the bus is destroyed.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // A new named connection to the bus.
    QDBusConnection connect(const QString &name) const;

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace merrow::test
