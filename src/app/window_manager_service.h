#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace merrow {

class WindowControl;

// Applies the application settings to the main window: size, limits, always-on-top, title; then
// shows and focuses it. Close interception and resize events are on the window's WindowControl
// (setPreventClose, closeRequested, resized).
class WindowManagerService {
public:
    static constexpr QSize minimumSize{320, 568};
    static constexpr QSize maximumSize{600, 800};
    static QString title() { return QStringLiteral("Quendrova Merrow Desk"); }

    explicit WindowManagerService(WindowControl &window) : m_window(window) {}
    // The control of a QWidget window (QtWindowControl::of).
    explicit WindowManagerService(QWidget &window);

    // Sizes are logical pixels. A stored size outside the limits is passed on as it is; the
    // window's limits decide.
    void setupWindowSize(double width, double height, bool alwaysOnTop);

    // Any settings record with appWidth, appHeight and alwaysOnTop (the application settings).
    template <class Settings>
    void setupWindowSize(const Settings &settings)
    {
        setupWindowSize(settings.appWidth, settings.appHeight, settings.alwaysOnTop);
    }

    WindowControl &window() { return m_window; }

private:
    WindowControl &m_window;
};

} // namespace merrow
