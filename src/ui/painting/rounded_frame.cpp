#include "ui/painting/rounded_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace merrow {

QRegion roundedRegion(const QRect &rect, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QPixmap backdropUnder(const QWidget &popup, QWidget &window)
{
    QPixmap backdrop(popup.size() * popup.devicePixelRatioF());
    backdrop.setDevicePixelRatio(popup.devicePixelRatioF());
    backdrop.fill(Qt::transparent);
    const QRect under(window.mapFromGlobal(popup.geometry().topLeft()), popup.size());
    const QRect shown = under.intersected(window.rect());
    if (shown.isEmpty())
        return backdrop;
    QPainter painter(&backdrop);
    painter.drawPixmap(shown.topLeft() - under.topLeft(), window.grab(shown));
    return backdrop;
}

void paintSoftShadow(QPainter &painter, const QRectF &card, double radius, int spread)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rings of falling opacity: the sum darkens most next to the card.
    for (int i = spread; i >= 1; --i) {
        const double fade = 1.0 - double(i) / double(spread + 1);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(10.0 * fade * fade))));
        const QRectF ring = card.adjusted(-i, -i + 2, i, i + 2);
        painter.drawRoundedRect(ring, radius + i, radius + i);
    }
    painter.restore();
}

} // namespace merrow
