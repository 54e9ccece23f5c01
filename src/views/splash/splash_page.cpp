/*
 * Paints a white page with two green glows from opposite corners and a centred SVG logo, all
 * worked out from the widget's current size at each paint.
 */
#include "views/splash/splash_page.h"

#include <QPainter>
#include <QRadialGradient>
#include <QSvgRenderer>

namespace merrow {

SplashPage::SplashPage(QWidget *parent)
    : QWidget(parent), m_logo(new QSvgRenderer(QStringLiteral(":/assets/images/logo/logo_big.svg"), this))
{
    setObjectName(QStringLiteral("SplashPage"));
    setAutoFillBackground(false);
}

void SplashPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);

    const QColor green(0x4B, 0xAE, 0x50);
    // At 400 by 800 the radius is 600 and the centres are (-100, -160) and (500, 960). Both lie
    // outside the widget, so the strongest part of each glow is not seen.
    const qreal radius = std::max(width(), height()) * 0.75;
    auto glow = [&](QPointF centre) {
        QRadialGradient gradient(centre, radius);
        QColor inner = green;
        inner.setAlphaF(0.35f);
        QColor outer = green;
        outer.setAlpha(0);
        gradient.setColorAt(0.0, inner);
        gradient.setColorAt(1.0, outer);
        painter.fillRect(rect(), gradient);
    };
    glow(QPointF(-width() * 0.25, -height() * 0.2));
    glow(QPointF(width() * 1.25, height() * 1.2));

    if (m_logo->isValid()) {
        const QSizeF size = m_logo->defaultSize();
        // Keeps the logo's proportions: a default size of 420 by 100 gives a height of 50. A width
        // of zero cannot be divided by, so the box is then square.
        const qreal h = size.width() > 0 ? logoWidth * size.height() / size.width() : logoWidth;
        const QRectF target((width() - logoWidth) / 2.0, (height() - h) / 2.0, logoWidth, h);
        m_logo->render(&painter, target);
    }
}

} // namespace merrow
