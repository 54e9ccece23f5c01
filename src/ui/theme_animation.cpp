#include "ui/theme_animation.h"

#include <QApplication>
#include <QVariantAnimation>

namespace merrow {

ThemeAnimation::ThemeAnimation(std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), m_duration(duration)
{}

QPalette ThemeAnimation::blend(const QPalette &from, const QPalette &to, double t)
{
    auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(
            float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    QPalette out = to;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = QPalette::ColorGroup(group);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            if (r == QPalette::NoRole)
                continue;
            out.setColor(g, r, mix(from.color(g, r), to.color(g, r)));
        }
    }
    return out;
}

void ThemeAnimation::apply(const QPalette &target)
{
    finish();
    const QPalette from = QApplication::palette();
    if (m_duration <= std::chrono::milliseconds(0) || from == target) {
        QApplication::setPalette(target);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(m_duration.count()));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [from, target](const QVariant &value) { QApplication::setPalette(blend(from, target, value.toDouble())); });
    connect(animation, &QVariantAnimation::finished, this, [this, target] {
        m_running = nullptr;
        QApplication::setPalette(target);
    });
    m_running = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThemeAnimation::finish()
{
    if (m_running)
        m_running->setCurrentTime(m_running->duration()); // finishes it: the target palette is set
}

} // namespace merrow
