/*
 * Checks the order of the start-up steps and what the user sees around them: the splash page, and
 * the move to login or to the main page when the authentication status changes. The step tests
 * pass runStartup a set of hooks that only note their names. The navigation tests feed statuses to
 * the listener and read the result from the navigator. Time comes from a virtual clock there, so
 * the one-second delay before login is stepped through by hand and no test really waits.
 */
#include "app/app_bootstrap.h"
#include "app/app_services.h"
#include "app/authentication_listener.h"
#include "app/qel_app.h"
#include "bloc/login/login_routes_arguments.h"
#include "views/splash/splash_page.h"
#include "data_providers/api_data_providers/authentication_api_data_provider.h"
#include "data_providers/store_data_providers/local_storages/preferences_local_storage.h"
#include "data_providers/store_data_providers/settings_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/authentication_repository.h"
#include "support/test_services.h"
#include "support/virtual_time.h"
#include "ui/navigator.h"

#include <QImage>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

// Records the order start-up calls its steps in; one step can be made to fail.
class RecordingHooks final : public StartupHooks {
public:
    QStringList calls;
    // While it is left unset it matches no step name, so all steps succeed.
    QString failAt;

    // Notes the name before it throws, so a failing step is still the last entry in `calls`. The
    // failure test counts on that.
    void step(const char *name)
    {
        calls << name;
        if (failAt == name)
            throw std::runtime_error(std::string(name) + " failed");
    }
    void setStage() override { step("setStage"); }
    void readDebugConfig() override { step("readDebugConfig"); }
    void claimSingleInstance() override { step("claimSingleInstance"); }
    void buildLogger() override { step("buildLogger"); }
    void prepareToolkit() override { step("prepareToolkit"); }
    void checkStorage() override { step("checkStorage"); }
    void openStore() override { step("openStore"); }
    void prepareLocalisation() override { step("prepareLocalisation"); }
    void readBuildInfo() override { step("readBuildInfo"); }
    void startDeepLinks() override { step("startDeepLinks"); }
    void storeBuildInfoIfChanged() override { step("storeBuildInfoIfChanged"); }
    void readSettings() override { step("readSettings"); }
    void setupWindow() override { step("setupWindow"); }
    // The name is noted before the runner is called, so steps the runner makes come after it;
    // runRoot is expected there as the last entry. Without the call to the runner, whatever
    // start-up passes in it would not happen.
    void initErrorReporting(std::function<void()> runner) override
    {
        step("initErrorReporting");
        runner();
    }
    void runRoot() override { step("runRoot"); }
};

// Both order tests compare with this list, so a step added to start-up needs an override above and
// its name here at the right place.
const QStringList startupOrder = {"setStage",       "readDebugConfig",         "claimSingleInstance",
                                  "buildLogger",    "prepareToolkit",          "checkStorage",
                                  "openStore",      "prepareLocalisation",     "readBuildInfo",
                                  "startDeepLinks", "storeBuildInfoIfChanged", "readSettings",
                                  "setupWindow",    "initErrorReporting",      "runRoot"};

} // namespace

TEST(StartupOrder, RunsEveryStepInOrderAndTheRootLast)
{
    RecordingHooks hooks;
    runStartup(hooks);
    EXPECT_EQ(hooks.calls, startupOrder);
}

TEST(StartupOrder, AFailingStepEndsStartUpBeforeTheRootRuns)
{
    for (const QString &failing : {QStringLiteral("readBuildInfo"), QStringLiteral("setupWindow")}) {
        RecordingHooks hooks;
        hooks.failAt = failing;
        EXPECT_THROW(runStartup(hooks), std::runtime_error);
        // The expected calls run up to and including the failing step: readBuildInfo is at index
        // 8, so the first nine names, and setupWindow is at index 12, so the first thirteen.
        EXPECT_EQ(hooks.calls, startupOrder.mid(0, startupOrder.indexOf(failing) + 1)) << failing.toStdString();
    }
}

namespace {

// The order of the members matters: the navigator is built on the stack and the listener on the
// navigator and the timers, so each is declared after what it uses and destroyed before it.
class ListenerTest : public ::testing::Test {
protected:
    ListenerTest()
        : navigator(&stack,
                    {{"/", [this](const std::any &) { return page("/"); }},
                     {"/login",
                      [this](const std::any &args) {
                          // The cast throws unless the route was pushed with exactly this type, so
                          // a listener that passes anything else fails the test. The kept copies
                          // let the tests count the visits to login and read their arguments.
                          loginArguments.push_back(std::any_cast<LoginRoutesArguments>(args));
                          return page("/login");
                      }},
                     {"/core", [this](const std::any &) { return page("/core"); }}}),
          listener(navigator, timers, "https://site.test#chat_link")
    {
        // Each test therefore starts with one page on the stack, and a depth of 1 after a move
        // means that page was replaced and not covered.
        navigator.pushNamed("/");
    }
    // The page has no parent at first; a stacked widget takes ownership of a page when it is
    // added.
    QWidget *page(const QString &name)
    {
        auto *w = new QWidget;
        w->setObjectName(name);
        return w;
    }

    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    QStackedWidget stack;
    std::vector<LoginRoutesArguments> loginArguments;
    Navigator navigator;
    AuthenticationListener listener;
};

} // namespace

TEST_F(ListenerTest, AuthenticatedReplacesTheStackWithCoreAtOnce)
{
    // The timers are not advanced, so a move that waited for even a millisecond would fail the
    // next check.
    listener.onStatus(AuthenticationStatus::authenticated);
    EXPECT_EQ(navigator.topRouteName(), "/core");
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(navigator.canPop());
}

TEST_F(ListenerTest, UnauthenticatedShowsLoginAfterOneSecondWithoutMessage)
{
    listener.onStatus(AuthenticationStatus::unauthenticated);
    // One millisecond short of the delay and then exactly on it, which pins the delay to 1000 ms
    // from both sides.
    timers.advance(999ms);
    EXPECT_EQ(navigator.topRouteName(), "/");
    timers.advance(1ms);
    EXPECT_EQ(navigator.topRouteName(), "/login");
    EXPECT_EQ(navigator.depth(), 1);
    ASSERT_EQ(loginArguments.size(), 1u);
    EXPECT_EQ(loginArguments[0], LoginRoutesArguments{});
}

TEST_F(ListenerTest, ConflictShowsLoginWithTheMessageAndSupportLink)
{
    listener.onStatus(AuthenticationStatus::conflictUnauthenticated);
    timers.advance(1s);
    ASSERT_EQ(loginArguments.size(), 1u);
    // The message ends in a space and the link text completes the sentence, so the two must be
    // changed together. The link is the address the fixture gave the listener.
    EXPECT_EQ(loginArguments[0].message,
              QString::fromUtf8("Your SIP account is logged in from another device. If it wasn\u2019t you, contact "));
    EXPECT_EQ(loginArguments[0].link, "https://site.test#chat_link");
    EXPECT_EQ(loginArguments[0].linkText, "support.");
}

TEST_F(ListenerTest, ANewerStatusCancelsThePendingMove)
{
    listener.onStatus(AuthenticationStatus::unauthenticated);
    timers.advance(500ms);
    listener.onStatus(AuthenticationStatus::authenticated);
    // Takes the clock to 2.5 s after the first status, well past the 1 s at which the dropped move
    // to login would have fired.
    timers.advance(2s);
    EXPECT_EQ(navigator.topRouteName(), "/core");
    EXPECT_TRUE(loginArguments.empty());

    listener.onStatus(AuthenticationStatus::unauthenticated);
    timers.advance(500ms);
    listener.onStatus(AuthenticationStatus::conflictUnauthenticated);
    // Left alone, the first status would fire at 1000 ms and the second at 1500 ms, which would
    // give two visits to login. One visit, carrying the support link, shows that the older move
    // was dropped.
    timers.advance(2s);
    ASSERT_EQ(loginArguments.size(), 1u) << "only the newer status navigates";
    EXPECT_EQ(loginArguments[0].linkText, "support.");
}

TEST_F(ListenerTest, ProgressAndUnknownDoNothing)
{
    listener.onStatus(AuthenticationStatus::progress);
    listener.onStatus(AuthenticationStatus::unknown);
    // Twice the login delay, so a move wrongly scheduled by either status would have shown by now.
    timers.advance(2s);
    EXPECT_EQ(navigator.topRouteName(), "/");
}

TEST(NavigatorRoutes, UnknownRouteIsIgnoredAndPopKeepsTheLastPage)
{
    QStackedWidget stack;
    Navigator navigator(&stack, {{"/", [](const std::any &) { return new QWidget; }}, {"/a", [](const std::any &) {
                                                                                           return new QWidget;
                                                                                       }}});
    QStringList tops;
    // Connected before the first push so that it sees every change of the top page. The refused
    // push and the pop on the last page must stay silent: five calls leave three names.
    QObject::connect(&navigator, &Navigator::topRouteChanged, [&](const QString &name) { tops << name; });
    EXPECT_TRUE(navigator.pushNamed("/"));
    EXPECT_FALSE(navigator.pushNamed("/missing"));
    EXPECT_TRUE(navigator.pushNamed("/a"));
    EXPECT_TRUE(navigator.canPop());
    navigator.pop();
    navigator.pop(); // the last page stays
    EXPECT_EQ(navigator.topRouteName(), "/");
    EXPECT_EQ(stack.currentWidget(), navigator.topPage());
    EXPECT_EQ(tops, QStringList({"/", "/a", "/"}));
}

TEST(SplashPage, PaintsTheLogoOverGreenGlows)
{
    SplashPage page;
    page.resize(400, 710);
    const QImage image = page.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // A corner is tinted green by a glow; the centre carries the logo.
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_GT(corner.green(), corner.red());
    bool logoPainted = false;
    // Row 355 is half of the height 710, and columns 95 to 304 lie around the middle of the width
    // 400. The scan stops at the first pixel that fits, so the test needs some of the green mark
    // on this line and not its exact shape.
    for (int x = 95; x < 305 && !logoPainted; ++x) {
        const QColor c = image.pixelColor(x, 355);
        logoPainted = c.red() < 120 && c.green() > 140; // the logo's green mark
    }
    EXPECT_TRUE(logoPainted);
}

TEST(QelAppRoot, StartsOnTheSplashAndMovesToLoginOneSecondAfterSignOut)
{
    test::VirtualClock clock;
    test::VirtualTimers timers{clock};
    // An empty store: the authentication repository signs out, which publishes `unauthenticated`.
    QTemporaryDir dir;
    PreferencesLocalStorage store(dir.filePath("store.json"), timers);
    store.init();
    test::TestAppConfig config(QStringLiteral("https://127.0.0.1:1"), timers.source());
    test::TestServices system(config);
    AppServices services;
    system.provideTo(services, store);
    // Declared last so that it is destroyed first, while the services, the store and the timers it
    // was given still exist.
    QelApp root(services, timers.source(), "https://site.test#chat_link");
    EXPECT_EQ(root.navigator().topRouteName(), "/");
    EXPECT_EQ(root.navigator().routeNames(), QStringList({"/", "/login", "/core", "TessarInfoView"}));
    QCoreApplication::processEvents();
    // Posted events and timers already due run first, so the signed-out status can reach the root
    // before the second is counted. The splash must still be on top after that.
    timers.runDue();
    EXPECT_EQ(root.navigator().topRouteName(), "/");
    timers.advance(1s);
    EXPECT_EQ(root.navigator().topRouteName(), "/login");
}
