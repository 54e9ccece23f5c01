#include "services/window_manager_service.h"

#include "app/app_logs.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace merrow {

void WindowManagerService::setupWindowSize(double width, double height, bool alwaysOnTop)
{
    log().d(QStringLiteral("WindowManagerService:setupWindowSize"));
    const int w = std::clamp(static_cast<int>(std::lround(width)), minimumSize.width(), maximumSize.width());
    const int h = std::clamp(static_cast<int>(std::lround(height)), minimumSize.height(), maximumSize.height());
    m_window.resize(w, h);
    m_window.setMinimumSize(minimumSize);
    m_window.setMaximumSize(maximumSize);
    m_window.setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
    m_window.setWindowTitle(title());
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

} // namespace merrow
