#pragma once

#include <QObject>

#include <functional>

namespace merrow::test {

// SIGINT and SIGTERM run `handler` on the event loop (through a self-pipe), for programs that must
// stop their children or unregister on the way out. Throws when the pipe cannot be made.
void onStopSignals(QObject *context, std::function<void()> handler);

} // namespace merrow::test
