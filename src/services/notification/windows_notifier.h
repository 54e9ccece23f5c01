#pragma once

#include "platform/desktop_notifications.h"
#include "services/notification/base_notifier.h"

namespace merrow {

// The notifier of the desktop: toasts through the platform's notification facility.
class WindowsNotifier final : public BaseNotifier {
public:
    explicit WindowsNotifier(DesktopNotifications &toasts) : m_toasts(toasts) {}

    void init() override;
    void notify(const QString &title, const QString &body) override;

    // The process's one notifier (on the session bus), created on first use.
    static WindowsNotifier &instance();

private:
    DesktopNotifications &m_toasts;
};

} // namespace merrow
