#include "platform/launcher_entry_badge.h"

#include "core/app_logs.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QVariantMap>

namespace merrow {

namespace {

constexpr int kIconSize = 64;

} // namespace

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection connection, QString desktopFile, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_appUri(QStringLiteral("application://") + desktopFile),
      m_baseIcon(QGuiApplication::windowIcon())
{
    if (m_baseIcon.isNull())
        m_baseIcon = QIcon(QStringLiteral(":/assets/images/logo/logo_big.svg"));
}

QString LauncherEntryBadge::picturePath(const QString &iconName)
{
    return QStringLiteral(":/assets/images/counter/") + iconName + QStringLiteral(".ico");
}

QIcon LauncherEntryBadge::paintBadge(const QIcon &base, const QString &iconName)
{
    QPixmap canvas(kIconSize, kIconSize);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!base.isNull())
        base.paint(&painter, QRect(0, 0, kIconSize, kIconSize));
    const QIcon badge(picturePath(iconName));
    if (!badge.isNull()) {
        const int side = iconName == QStringLiteral("dot") ? kIconSize / 3 : kIconSize / 2 + 4;
        badge.paint(&painter, QRect(kIconSize - side, kIconSize - side, side, side));
    }
    painter.end();
    return QIcon(canvas);
}

void LauncherEntryBadge::sendUpdate(const QVariantMap &properties)
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    signal << m_appUri << properties;
    if (!m_connection.send(signal))
        log().w(QStringLiteral("LauncherEntryBadge:sendUpdate the signal was not sent"),
                m_connection.lastError().message());
}

void LauncherEntryBadge::setOverlay(const TaskbarOverlay &overlay)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), static_cast<qint64>(overlay.count.value_or(0)));
    properties.insert(QStringLiteral("count-visible"), overlay.count.has_value());
    properties.insert(QStringLiteral("urgent"), !overlay.count.has_value());
    sendUpdate(properties);
    QGuiApplication::setWindowIcon(paintBadge(m_baseIcon, overlay.icon));
}

void LauncherEntryBadge::clearOverlay()
{
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(0));
    properties.insert(QStringLiteral("count-visible"), false);
    properties.insert(QStringLiteral("urgent"), false);
    sendUpdate(properties);
    QGuiApplication::setWindowIcon(m_baseIcon);
}

} // namespace merrow
