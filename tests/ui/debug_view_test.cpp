#include "app/app_repositories.h"
#include "app/app_routes.h"
#include "views/debug/debug_view.h"
#include "core/app_debug.h"
#include "core/app_logs.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "repositories/user_repository.h"
#include "support/recording_reporter.h"
#include "support/test_app_config.h"
#include "support/virtual_time.h"
#include "ui/navigator.h"
#include "ui/widgets/page_frames.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace merrow;

namespace {
Json storedUser()
{
    return Json{{"appStatus", 0},
                {"username", "john.smith"},
                {"password", "s3cret-pass"},
                {"qelPassword", "sip-secret"},
                {"qelSip", "1001"},
                {"apiToken", "tok-123"},
                {"miniCrmAccess", {{"token", "crm-tok"}, {"url", "https://crm.example.com"}}},
                {"id", 7},
                {"kongAuthKey", "kong-key"},
                {"departments", Json::array({{{"id", 1}, {"name", "Sales"}}})}};
}

std::vector<std::pair<QString, QString>> shownLines(QWidget *tab)
{
    std::vector<std::pair<QString, QString>> result;
    for (QWidget *line : tab->findChildren<QWidget *>(QStringLiteral("line"))) {
        result.emplace_back(line->findChild<QLabel *>(QStringLiteral("key"))->text(),
                            line->findChild<QLabel *>(QStringLiteral("value"))->text());
    }
    return result;
}

DebugViewData debugOn()
{
    AppDebug debug;
    debug.qelDebug = true;
    return DebugViewData{true, debug.toJson(), QStringLiteral("/home/u/Documents/appLogs.txt")};
}
} // namespace

TEST(DebugView, EmptyOutsideDebugMode)
{
    DebugBloc bloc(DebugState{storedUser(), Json::object(), std::nullopt}, TimeSource::system());
    DebugView view(DebugViewData{}, &bloc);
    EXPECT_EQ(view.tabs(), nullptr);
    EXPECT_NE(view.findChild<EmptyPage *>(), nullptr);
    EXPECT_TRUE(view.findChildren<QWidget *>(QStringLiteral("line")).isEmpty());
}

TEST(DebugView, ShowsFourTabsWithSecretsMasked)
{
    DebugBloc bloc(DebugState{storedUser(), Json{{"language", "uk"}, {"sipTransport", "wss"}},
                              Json{{"name", "merrow-desk"}, {"version", "1.0.0"}}},
                   TimeSource::system());
    DebugView view(debugOn(), &bloc);
    view.resize(400, 700);
    view.show();
    ASSERT_NE(view.tabs(), nullptr);
    ASSERT_EQ(view.tabs()->count(), 4);

    const auto user = shownLines(view.tabs()->widget(0));
    ASSERT_EQ(user.size(), 10u);
    EXPECT_EQ(user[1], std::make_pair(QStringLiteral("username: "), QStringLiteral("john.smith")));
    EXPECT_EQ(user[2], std::make_pair(QStringLiteral("password: "), QStringLiteral("***")));
    EXPECT_EQ(user[3].second, QStringLiteral("***"));
    EXPECT_EQ(user[4].second, QStringLiteral("1001"));
    EXPECT_EQ(user[5].second, QStringLiteral("***"));
    EXPECT_EQ(user[8].second, QStringLiteral("***"));
    for (const auto &[key, value] : user) {
        for (const char *secret : {"s3cret-pass", "sip-secret", "tok-123", "crm-tok", "kong-key"})
            EXPECT_FALSE(value.contains(QLatin1String(secret))) << key.toStdString();
    }
    EXPECT_TRUE(user[6].second.contains(QStringLiteral("https://crm.example.com")));
    EXPECT_EQ(user[9].second, QStringLiteral("[{\"id\":1,\"name\":\"Sales\"}]"));

    const auto settings = shownLines(view.tabs()->widget(1));
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].first, QStringLiteral("language: "));

    EXPECT_EQ(shownLines(view.tabs()->widget(2)).size(), 2u);

    const auto config = shownLines(view.tabs()->widget(3));
    ASSERT_GE(config.size(), 2u);
    EXPECT_EQ(config.front().first, QStringLiteral("QEL_DEBUG: "));
    EXPECT_EQ(config.back(),
              std::make_pair(QStringLiteral("Log file: "), QStringLiteral("/home/u/Documents/appLogs.txt")));
    EXPECT_NE(view.tabs()->widget(3)->findChild<QWidget *>(QStringLiteral("divider")), nullptr);
    // Values can be selected and copied.
    auto *value = view.tabs()->widget(0)->findChild<QLabel *>(QStringLiteral("value"));
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
}

TEST(DebugView, NoUserNoBuildInformationAndNoLogFile)
{
    DebugBloc bloc(DebugState{std::nullopt, Json{{"language", "en"}}, std::nullopt}, TimeSource::system());
    DebugViewData data = debugOn();
    data.logFilePath.reset();
    DebugView view(data, &bloc);
    ASSERT_NE(view.tabs(), nullptr);
    EXPECT_TRUE(shownLines(view.tabs()->widget(0)).empty());
    EXPECT_EQ(shownLines(view.tabs()->widget(1)).size(), 1u);
    EXPECT_TRUE(shownLines(view.tabs()->widget(2)).empty());
    const auto config = shownLines(view.tabs()->widget(3));
    EXPECT_EQ(config.back(), std::make_pair(QStringLiteral("Log file: "), QStringLiteral("Not set")));
}

TEST(DebugView, TestExceptionGoesToErrorReportingAndTheProcessGoesOn)
{
    test::RecordingReporter reporter;
    ErrorReporter *previous = log().errorReporter();
    log().setErrorReporter(&reporter);
    DebugBloc bloc(DebugState{}, TimeSource::system());
    int backs = 0;
    DebugView view(debugOn(), &bloc, DebugViewActions{[&] { ++backs; }, {}});
    auto *action = view.findChild<QAction *>(QStringLiteral("throwTestException"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    log().setErrorReporter(previous);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].message, QStringLiteral("Test exception from debug"));
    EXPECT_EQ(reporter.reports[0].label, QStringLiteral("DebugView:throwTestException"));
    EXPECT_NE(view.findChild<QToolButton *>(QStringLiteral("backButton")), nullptr);
}

TEST(DebugView, OpensFromTheRepositoriesInDebugModeAndGoesBack)
{
    test::VirtualClock clock;
    test::VirtualTimers timers(clock);
    QTemporaryDir dir;
    PreferencesLocalStorage store(dir.filePath("store.json"), timers);
    store.init();
    test::TestAppConfig config(QStringLiteral("https://127.0.0.1:1"), timers.source());
    AppServices services;
    config.provideTo(services);
    registerRepositories(services, store);
    QStackedWidget stack;
    Navigator navigator(&stack, {{"/", [](const std::any &) { return new QWidget; }}});
    navigator.pushNamed("/");

    openDebugView(services, navigator); // debug mode off: an empty page
    auto *view = qobject_cast<DebugView *>(navigator.topPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(navigator.topRouteName(), "DebugView");
    EXPECT_EQ(view->tabs(), nullptr);
    navigator.pop();

    config.debug.qelDebug = true;
    openDebugView(services, navigator);
    view = qobject_cast<DebugView *>(navigator.topPage());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->tabs(), nullptr);
    EXPECT_EQ(view->tabs()->count(), 4);
    EXPECT_EQ(view->findChildren<DebugBloc *>().size(), 1) << "the page owns its controller";
    navigator.pop();
    EXPECT_EQ(navigator.topRouteName(), "/");
}

TEST(DebugView, MaskingCoversNestedAndHeaderStyleSecrets)
{
    const Json masked = DebugView::masked(
        Json{{"nested", {{"apikey", "k1"}, {"list", Json::array({{{"token", "t"}}})}}}, {"plain", "visible"}});
    EXPECT_EQ(masked["nested"]["apikey"], "***");
    EXPECT_EQ(masked["nested"]["list"][0]["token"], "***");
    EXPECT_EQ(masked["plain"], "visible");
}
