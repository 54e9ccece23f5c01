#include "core/clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace merrow;

// A context that outlives the Qt timers that ran for it (a session owning its own timers and
// destroyed before the event loop deleted a cancelled timer) must not reach them any more.
TEST(QtTimers, ContextDestroyedAfterTheTimersIsHarmless)
{
    auto context = std::make_unique<QObject>();
    {
        QtTimers timers;
        Timer cancelled = timers.singleShot(std::chrono::milliseconds(1000), context.get(), [] {});
        cancelled.cancel(); // its QTimer waits for deleteLater
        Timer pending = timers.singleShot(std::chrono::milliseconds(1000), context.get(), [] {});
        pending.detach(); // still registered when the timers go
    }
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SUCCEED();
}
