#pragma once

#include <QString>

namespace merrow {

// The desktop's toast notifications.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Asks once for permission to show notifications; the answer.
    virtual bool requestPermission() = 0;
    // Shows a toast with a title and a plain text; never throws, never blocks.
    virtual void show(const QString &title, const QString &body) = 0;
};

} // namespace merrow
