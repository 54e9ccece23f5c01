#pragma once

#include <QString>

namespace merrow {

// The manager's availability; stored by its index. Anything but online declines incoming calls
// and is reported to the work-distribution service as offline.
enum class AppStatus { online = 0, dnd1h = 1, dnd1d = 2, dnd = 3 };

// The translated display text ("Online", "Do not disturb 1h", ...).
QString appStatusText(AppStatus status);

} // namespace merrow
