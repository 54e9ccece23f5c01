#pragma once

#include <QString>

#include <optional>

namespace merrow {

// What the badge over the program's taskbar button shows.
struct TaskbarOverlay {
    QString icon;                   // picture name under assets/images/counter/: "1".."9", "9+", "dot"
    std::optional<long long> count; // the count launchers show; none for the dot
    bool operator==(const TaskbarOverlay &) const = default;
};

class TaskbarBadge {
public:
    virtual ~TaskbarBadge() = default;
    virtual void setOverlay(const TaskbarOverlay &overlay) = 0;
    virtual void clearOverlay() = 0;
};

} // namespace merrow
