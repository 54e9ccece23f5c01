#pragma once

#include <QString>

namespace merrow {

// The desktop notifier the controllers use.
class BaseNotifier {
public:
    virtual ~BaseNotifier() = default;
    virtual void init() = 0;
    // Title and body are shown as given (callers translate them).
    virtual void notify(const QString &title, const QString &body) = 0;
};

} // namespace merrow
