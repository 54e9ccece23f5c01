#pragma once

#include <QPixmap>
#include <QRect>
#include <QRegion>

class QPainter;
class QWidget;

namespace merrow {

// Rounded corners and shadows for frameless top-level windows (the close dialog, the top menu) that
// look right without a compositor, where a translucent window shows black: a window mask cuts the
// corners away, and a popup over our own window paints that window's pixels around its card.

// The area of `rect` with corners of `radius`, for QWidget::setMask.
QRegion roundedRegion(const QRect &rect, int radius);

// What `window` shows under the top-level `popup` (in the popup's coordinates), taken just before
// the popup shows. Parts of the popup outside `window` stay transparent.
QPixmap backdropUnder(const QWidget &popup, QWidget &window);

// A soft shadow around `card` (a rounded rectangle of `radius`), fading out over `spread` pixels
// and falling a little lower than the card.
void paintSoftShadow(QPainter &painter, const QRectF &card, double radius, int spread);

} // namespace merrow
