#include "app/window_manager_service.h"

#include "core/app_logs.h"
#include "platform/qt_window_control.h"

#include <algorithm>
#include <cmath>

namespace merrow {

namespace {

// A stored dimension as whole logical pixels; nonsense (NaN, infinite, negative) gives 0, which
// the window's minimum then lifts.
int toPixels(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return static_cast<int>(std::lround(std::min(value, 100000.0)));
}

} // namespace

WindowManagerService::WindowManagerService(QWidget &window) : m_window(QtWindowControl::of(window))
{}

void WindowManagerService::setupWindowSize(double width, double height, bool alwaysOnTop)
{
    log().d(QStringLiteral("WindowManagerService:setupWindowSize"));
    m_window.ensureInitialized();
    m_window.setResizable(true);
    m_window.waitUntilReadyToShow();
    if (m_window.isFullScreen())
        m_window.setFullScreen(false);
    if (m_window.isMaximized())
        m_window.restore();
    if (m_window.isMinimized())
        m_window.restore();
    m_window.setSize(QSize(toPixels(width), toPixels(height)));
    m_window.setMinimumSize(minimumSize);
    m_window.setMaximumSize(maximumSize);
    m_window.setAlwaysOnTop(alwaysOnTop);
    m_window.setTitle(title());
    m_window.show();
    m_window.focus();
}

} // namespace merrow
