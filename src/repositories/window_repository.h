#pragma once

#include "core/subscription.h"

#include <QSize>

#include <functional>

namespace merrow {

class WindowControl;

// The program's main window as the controllers use it: bring it forward, read its size, keep its
// close button from closing it, and hear of close requests and resizes.
class WindowRepository {
public:
    explicit WindowRepository(WindowControl &window) : m_window(window) {}

    // Shows the window and gives it the focus.
    void showAndFocus();
    QSize size() const;
    // While set, the close button only reports a close request and the window stays open.
    void setPreventClose(bool prevent);

    // Each callback is called until its subscription is released.
    [[nodiscard]] Subscription onCloseRequested(std::function<void()> callback);
    [[nodiscard]] Subscription onResized(std::function<void()> callback);

private:
    WindowControl &m_window;
};

} // namespace merrow
