#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>

#include <chrono>

namespace merrow {

// Moves the application's palette to a new theme, blending every colour from the current one over
// `duration` (at once when it is zero), so a theme change does not flash.
class ThemeAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{200};

    explicit ThemeAnimation(std::chrono::milliseconds duration = defaultDuration, QObject *parent = nullptr);

    void apply(const QPalette &target);
    // The running blend, if any (tests move or finish it instead of waiting).
    QVariantAnimation *running() const { return m_running; }
    void finish();

    // The colour of every role and group at `t` between `from` (0) and `to` (1).
    static QPalette blend(const QPalette &from, const QPalette &to, double t);

private:
    std::chrono::milliseconds m_duration;
    QPointer<QVariantAnimation> m_running;
};

} // namespace merrow
