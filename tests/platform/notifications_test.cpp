#include "session_bus.h"

#include "platform/freedesktop_notifications.h"
#include "platform/launcher_entry_badge.h"
#include "repositories/notification_repository.h"
#include "repositories/notification_taskbar_repository.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

struct Toast {
    QString appName;
    QString title;
    QString body;
};

// A notification service as a desktop runs one.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Toast> toasts;

public Q_SLOTS:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        toasts.push_back({appName, summary, body});
        return static_cast<uint>(toasts.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

struct LauncherUpdate {
    QString appUri;
    QVariantMap properties;
};

// A dock listening to launcher-entry signals.
class FakeDock : public QObject {
    Q_OBJECT
public:
    std::vector<LauncherUpdate> updates;

public Q_SLOTS:
    void update(const QString &appUri, const QVariantMap &properties) { updates.push_back({appUri, properties}); }
};

class DesktopBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = std::make_unique<test::PrivateSessionBus>(); }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("merrow-test-program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("merrow-test-desktop"));
        s_bus.reset();
    }
    void SetUp() override
    {
        if (!s_bus->isRunning())
            GTEST_SKIP() << s_bus->error().toStdString();
        program = s_bus->connect(QStringLiteral("merrow-test-program"));
        desktop = s_bus->connect(QStringLiteral("merrow-test-desktop"));
        ASSERT_TRUE(program.isConnected());
        ASSERT_TRUE(desktop.isConnected());
    }
    void TearDown() override
    {
        if (!s_bus->isRunning())
            return;
        desktop.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        desktop.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void startNotificationService()
    {
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots));
    }

    static std::unique_ptr<test::PrivateSessionBus> s_bus;
    QDBusConnection program{QString()};
    QDBusConnection desktop{QString()};
    FakeNotificationService service;
};

std::unique_ptr<test::PrivateSessionBus> DesktopBus::s_bus;

} // namespace

TEST_F(DesktopBus, NotificationReachesTheSessionService)
{
    startNotificationService();
    FreedesktopNotifications toasts(program);
    NotificationRepository repository(toasts);
    QSignalSpy delivered(&toasts, &FreedesktopNotifications::delivered);

    repository.notify(QStringLiteral("Dear Manager"), QStringLiteral("You have a message from Ann & <Bob>"));
    ASSERT_TRUE(test::waitUntil([&] { return !service.toasts.empty(); }, 5000ms));
    EXPECT_EQ(service.toasts[0].title, "Dear Manager");
    // Shown as written: markup characters are escaped for servers that read markup.
    EXPECT_EQ(service.toasts[0].body, "You have a message from Ann &amp; &lt;Bob&gt;");
    EXPECT_EQ(service.toasts[0].appName, QGuiApplication::applicationDisplayName());
    ASSERT_TRUE(test::waitUntil([&] { return delivered.count() == 1; }, 5000ms));
    EXPECT_EQ(delivered.at(0).at(0).toUInt(), 1u);
}

TEST_F(DesktopBus, NoNotificationServiceIsLoggedOnceAndTheProgramGoesOn)
{
    test::LogCapture logs;

    FreedesktopNotifications toasts(program);
    NotificationRepository notifier(toasts); // the permission step answers true
    QSignalSpy failed(&toasts, &FreedesktopNotifications::failed);
    notifier.notify(QStringLiteral("one"), QStringLiteral("1"));
    notifier.notify(QStringLiteral("two"), QStringLiteral("2"));
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 2; }, 5000ms));
    EXPECT_EQ(logs.matching(QStringLiteral("no notification service")).size(), 1);
    EXPECT_EQ(logs.matching(QStringLiteral("NotificationRepository:requestPermission: true")).size(), 1);

    // Once a service appears, toasts go through again.
    startNotificationService();
    notifier.notify(QStringLiteral("three"), QStringLiteral("3"));
    ASSERT_TRUE(test::waitUntil([&] { return service.toasts.size() == 1; }, 5000ms));
    EXPECT_EQ(service.toasts[0].title, "three");
}

TEST(DesktopNotifications, WithoutABusNothingBreaks)
{
    QDBusConnection none(QStringLiteral("merrow-test-no-bus"));
    FreedesktopNotifications toasts(none);
    QSignalSpy failed(&toasts, &FreedesktopNotifications::failed);
    toasts.show(QStringLiteral("title"), QStringLiteral("body"));
    EXPECT_EQ(failed.count(), 1);
}

namespace {

QColor cornerColor(const QIcon &icon)
{
    const QImage image = icon.pixmap(64, 64).toImage();
    return image.pixelColor(image.width() - 10, image.height() - 10);
}

} // namespace

TEST_F(DesktopBus, BadgeIsSentToTheLauncherAndPaintedOnTheWindowIcon)
{
    FakeDock dock;
    ASSERT_TRUE(desktop.connect(QString(), QString::fromLatin1(LauncherEntryBadge::kPath),
                                QString::fromLatin1(LauncherEntryBadge::kInterface), QStringLiteral("Update"), &dock,
                                SLOT(update(QString, QVariantMap))));
    LauncherEntryBadge badge(program);
    NotificationTaskbarRepository repository(badge);
    const QImage base = badge.baseIcon().pixmap(64, 64).toImage();

    auto lastUpdate = [&](std::size_t count) {
        EXPECT_TRUE(test::waitUntil([&] { return dock.updates.size() >= count; }, 5000ms));
        return dock.updates.empty() ? LauncherUpdate{} : dock.updates.back();
    };

    repository.setNotificationNumber(3);
    LauncherUpdate update = lastUpdate(1);
    EXPECT_EQ(update.appUri, "application://merrow-desk.desktop");
    EXPECT_EQ(update.properties.value("count").toLongLong(), 3);
    EXPECT_TRUE(update.properties.value("count-visible").toBool());
    const QColor red = cornerColor(QGuiApplication::windowIcon());
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 120);

    repository.setNotificationNumber(12);
    update = lastUpdate(2);
    EXPECT_EQ(update.properties.value("count").toLongLong(), 12);
    EXPECT_TRUE(update.properties.value("count-visible").toBool());

    repository.setNotificationNumber(0); // the dot, not an empty badge
    update = lastUpdate(3);
    EXPECT_FALSE(update.properties.value("count-visible").toBool());
    EXPECT_TRUE(update.properties.value("urgent").toBool());
    EXPECT_GT(cornerColor(QGuiApplication::windowIcon()).red(), 200);

    repository.clearNotification();
    update = lastUpdate(4);
    EXPECT_FALSE(update.properties.value("count-visible").toBool());
    EXPECT_FALSE(update.properties.value("urgent").toBool());
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), base);
}

namespace {

class RecordingBadge final : public TaskbarBadge {
public:
    void setOverlay(const TaskbarOverlay &overlay) override { shown.push_back(overlay); }
    void clearOverlay() override { shown.push_back(TaskbarOverlay{}); }
    std::vector<TaskbarOverlay> shown;
};

} // namespace

TEST(NotificationTaskbar, IconChoice)
{
    RecordingBadge badge;
    NotificationTaskbarRepository taskbar(badge);
    const std::vector<std::pair<int, TaskbarOverlay>> cases = {
        {1, {"1", 1}},
        {9, {"9", 9}},
        {10, {"9+", 10}},
        {12, {"9+", 12}},
        {0, {"dot", std::nullopt}},
        {-3, {"dot", std::nullopt}},
    };
    for (const auto &[count, expected] : cases) {
        taskbar.setNotificationNumber(count);
        EXPECT_EQ(badge.shown.back(), expected) << count;
        EXPECT_FALSE(LauncherEntryBadge::paintBadge(QIcon(), expected.icon).isNull());
    }
    taskbar.clearNotification();
    EXPECT_EQ(badge.shown.back(), TaskbarOverlay{});
    for (const QString name : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "9+", "dot"})
        EXPECT_TRUE(QFile::exists(LauncherEntryBadge::picturePath(name))) << name.toStdString();
}

#include "notifications_test.moc"
