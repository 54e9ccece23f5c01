#pragma once

#include "platform/connectivity_monitor.h"
#include "platform/desktop_notifications.h"
#include "platform/system_power_events.h"
#include "platform/taskbar_badge.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace merrow::test {

// Power events the test sends, with the delay lock counted.
class FakePowerSource final : public PowerEventSource {
public:
    void takeDelayLock() override
    {
        ++taken;
        m_locked = true;
    }
    void releaseDelayLock() override
    {
        if (m_locked)
            ++released;
        m_locked = false;
    }
    bool hasDelayLock() const override { return m_locked; }
    void sleep(bool starting) { Q_EMIT prepareForSleep(starting); }
    void shutdown(bool starting) { Q_EMIT prepareForShutdown(starting); }
    int taken = 0;
    int released = 0;

private:
    bool m_locked = false;
};

// A reachability probe whose checks the test answers.
class FakeProbe final : public ConnectivityProbe {
public:
    void check(QObject *context, std::function<void(bool)> done) override
    {
        ++checks;
        m_context = context;
        m_pending = std::move(done);
    }
    bool pending() const { return static_cast<bool>(m_pending); }
    void answer(bool reachable)
    {
        if (!m_pending) {
            ADD_FAILURE() << "no reachability check is pending";
            return;
        }
        auto done = std::move(m_pending);
        m_pending = nullptr;
        done(reachable);
    }
    int checks = 0;

private:
    QPointer<QObject> m_context;
    std::function<void(bool)> m_pending;
};

// Keeps the toasts instead of showing them; while `failing`, showing one throws as a desktop
// without a notification service would.
class RecordingNotifications final : public DesktopNotifications {
public:
    bool requestPermission() override { return true; }
    void show(const QString &title, const QString &body) override
    {
        if (failing)
            throw std::runtime_error("the notification service does not answer");
        shown.push_back({title, body});
    }
    std::vector<std::pair<QString, QString>> shown;
    bool failing = false;
};

// Keeps the badges instead of showing them.
class RecordingBadge final : public TaskbarBadge {
public:
    void setOverlay(const TaskbarOverlay &overlay) override { shown.push_back(overlay); }
    void clearOverlay() override { shown.push_back(TaskbarOverlay{}); }
    std::vector<TaskbarOverlay> shown;
};

// Keeps the links instead of opening them; answers `accept` (true unless the test says otherwise).
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened.push_back(url);
        return accept;
    }
    std::vector<QUrl> opened;
    bool accept = true;
};

} // namespace merrow::test
