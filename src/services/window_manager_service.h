#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace merrow {

// The main window's set-up: size, limits, always-on-top, title, then show and focus.
class WindowManagerService {
public:
    static constexpr QSize minimumSize{320, 568};
    static constexpr QSize maximumSize{600, 800};
    static QString title() { return QStringLiteral("Quendrova Merrow Desk"); }

    explicit WindowManagerService(QWidget &window) : m_window(window) {}

    void setupWindowSize(double width, double height, bool alwaysOnTop);

private:
    QWidget &m_window;
};

} // namespace merrow
