#pragma once

#include "platform/taskbar_badge.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>

namespace merrow {

// The badge on a Linux desktop: the launcher-entry signal (com.canonical.Unity.LauncherEntry,
// read by docks and panels) and the badge painted over the window icon.
class LauncherEntryBadge final : public QObject, public TaskbarBadge {
    Q_OBJECT
public:
    static constexpr auto kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr auto kPath = "/com/canonical/unity/launcherentry/merrow_desk";

    explicit LauncherEntryBadge(QDBusConnection connection = QDBusConnection::sessionBus(),
                                QString desktopFile = QStringLiteral("merrow-desk.desktop"), QObject *parent = nullptr);

    void setOverlay(const TaskbarOverlay &overlay) override;
    void clearOverlay() override;

    // The window icon without a badge.
    QIcon baseIcon() const { return m_baseIcon; }
    // The base icon with the badge picture painted over its lower right corner.
    static QIcon paintBadge(const QIcon &base, const QString &iconName);
    // The picture of a badge: the counter icon named after the count, "9+" or "dot".
    static QString picturePath(const QString &iconName);

private:
    void sendUpdate(const QVariantMap &properties);

    QDBusConnection m_connection;
    QString m_appUri;
    QIcon m_baseIcon;
};

} // namespace merrow
