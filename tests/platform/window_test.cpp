#include "app/window_manager_service.h"
#include "platform/qt_window_control.h"
#include "support/wait.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace merrow;
using namespace std::chrono_literals;

namespace {

// Records every call, answering the state queries from its fields.
class RecordingWindow final : public WindowControl {
public:
    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;

    void ensureInitialized() override { calls << "ensureInitialized"; }
    void setResizable(bool r) override { calls << QStringLiteral("setResizable(%1)").arg(r); }
    void waitUntilReadyToShow() override { calls << "waitUntilReadyToShow"; }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool f) override { calls << QStringLiteral("setFullScreen(%1)").arg(f); }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    void restore() override { calls << "restore"; }
    void setSize(QSize s) override { calls << QStringLiteral("setSize(%1x%2)").arg(s.width()).arg(s.height()); }
    QSize size() const override { return {}; }
    void setMinimumSize(QSize s) override
    {
        calls << QStringLiteral("setMinimumSize(%1x%2)").arg(s.width()).arg(s.height());
    }
    void setMaximumSize(QSize s) override
    {
        calls << QStringLiteral("setMaximumSize(%1x%2)").arg(s.width()).arg(s.height());
    }
    void setAlwaysOnTop(bool t) override { calls << QStringLiteral("setAlwaysOnTop(%1)").arg(t); }
    void setTitle(const QString &t) override { calls << "setTitle(" + t + ")"; }
    void show() override { calls << "show"; }
    void focus() override { calls << "focus"; }
    void close() override { calls << "close"; }
    void setPreventClose(bool) override {}
    bool isPreventClose() const override { return false; }
};

struct Settings {
    bool alwaysOnTop;
    double appWidth;
    double appHeight;
};

} // namespace

TEST(WindowManagerService, CallOrder)
{
    RecordingWindow window;
    window.fullScreen = true;
    window.maximized = true;
    WindowManagerService(window).setupWindowSize(Settings{true, 400.0, 710.0});
    EXPECT_EQ(window.calls,
              QStringList({"ensureInitialized", "setResizable(1)", "waitUntilReadyToShow", "setFullScreen(0)",
                           "restore", "setSize(400x710)", "setMinimumSize(320x568)", "setMaximumSize(600x800)",
                           "setAlwaysOnTop(1)", "setTitle(Quendrova Merrow Desk)", "show", "focus"}));

    RecordingWindow plain;
    WindowManagerService(plain).setupWindowSize(Settings{false, 1000.4, std::nan("")});
    EXPECT_EQ(plain.calls,
              QStringList({"ensureInitialized", "setResizable(1)", "waitUntilReadyToShow", "setSize(1000x0)",
                           "setMinimumSize(320x568)", "setMaximumSize(600x800)", "setAlwaysOnTop(0)",
                           "setTitle(Quendrova Merrow Desk)", "show", "focus"}));
}

TEST(WindowManagerService, RealWindowIsRestoredSizedAndLimited)
{
    QWidget window;
    window.showMaximized();
    WindowManagerService service(window);
    service.setupWindowSize(450.0, 700.0, false);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(450, 700));
    EXPECT_EQ(window.minimumSize(), QSize(320, 568));
    EXPECT_EQ(window.maximumSize(), QSize(600, 800));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowTitle(), "Quendrova Merrow Desk");

    // A stored size outside the limits: the window's limits decide.
    service.setupWindowSize(2000.0, 100.0, true);
    EXPECT_EQ(window.size(), QSize(600, 568));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    // One control per window.
    EXPECT_EQ(&QtWindowControl::of(window), &service.window());
}

TEST(QtWindowControl, PreventCloseReportsTheRequestAndResizeIsReported)
{
    QWidget window;
    WindowManagerService(window).setupWindowSize(400.0, 700.0, false);
    QtWindowControl &control = QtWindowControl::of(window);
    QSignalSpy closeRequested(&control, &WindowControl::closeRequested);
    QSignalSpy resized(&control, &WindowControl::resized);

    control.setPreventClose(true);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closeRequested.count(), 1);

    window.resize(500, 760);
    ASSERT_TRUE(test::waitUntil([&] { return !resized.isEmpty(); }, 2000ms));
    EXPECT_EQ(resized.last().at(0).toSize(), QSize(500, 760));
    EXPECT_EQ(control.size(), QSize(500, 760));

    control.setPreventClose(false);
    control.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closeRequested.count(), 1);
}
