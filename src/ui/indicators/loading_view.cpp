#include "ui/indicators/loading_view.h"

#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace merrow {

CircularProgressIndicator::CircularProgressIndicator(QColor color, double strokeWidth, int diameter, QWidget *parent)
    : QWidget(parent), m_color(std::move(color)), m_stroke(strokeWidth), m_diameter(diameter),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("CircularProgressIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1333);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool CircularProgressIndicator::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    m_animation->start();
    QWidget::showEvent(event);
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF ring((width() - side) / 2 + m_stroke / 2, (height() - side) / 2 + m_stroke / 2, side - m_stroke,
                      side - m_stroke);
    const double t = m_animation->currentValue().toDouble();
    // The arc grows and shrinks (between 20 and 270 degrees) while the whole turns.
    const double phase = 0.5 - 0.5 * std::cos(t * 2 * M_PI);
    const double span = 20 + 250 * phase;
    const double start = -t * 720 - phase * 120;
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawArc(ring, int(start * 16), int(-span * 16));
}

LoadingView::LoadingView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoadingView"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new CircularProgressIndicator(QColor::fromRgba(0xFF4BAE50), 4, 36, this), 0, 0, Qt::AlignCenter);
}

} // namespace merrow
