#include "ui/painting/svg_picture.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace merrow {

namespace {
bool isSvg(const QString &path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}
} // namespace

QSizeF pictureSize(const QString &path)
{
    // Pictures are compiled in and never change: read each one's size once.
    static QHash<QString, QSizeF> sizes;
    auto it = sizes.constFind(path);
    if (it != sizes.constEnd())
        return *it;
    QSizeF size;
    if (QFile::exists(path)) {
        if (isSvg(path)) {
            QSvgRenderer renderer(path);
            if (renderer.isValid())
                size = renderer.viewBoxF().size();
        } else {
            size = QSizeF(QImageReader(path).size());
        }
    }
    sizes.insert(path, size);
    return size;
}

QPixmap renderPicture(const QString &path, QSize size, std::optional<QColor> tint, qreal dpr, bool stretch)
{
    if (size.isEmpty())
        return {};
    const QString key = QStringLiteral("merrow:%1:%2x%3:%4:%5:%6")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint ? tint->rgba() : 0u)
                            .arg(dpr)
                            .arg(stretch ? 1 : 0);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))),
                       std::max(1, int(std::ceil(size.height() * dpr))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF natural = pictureSize(path);
    if (!natural.isEmpty()) {
        QSizeF target = pixels;
        if (!stretch)
            target = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF rect((pixels.width() - target.width()) / 2.0, (pixels.height() - target.height()) / 2.0,
                          target.width(), target.height());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isSvg(path)) {
            QSvgRenderer renderer(path);
            renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
            renderer.render(&painter, rect);
        } else {
            QImageReader reader(path);
            reader.setScaledSize(rect.size().toSize());
            painter.drawImage(rect.topLeft(), reader.read());
        }
        if (tint) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *tint);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon tintedIcon(const QString &iconName, const QColor &color, int size)
{
    QIcon icon;
    const QString path = AppIcons::icon(iconName);
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(renderPicture(path, QSize(size, size), color, dpr));
    return icon;
}

SvgPicture::SvgPicture(AppPicture picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SvgPicture *SvgPicture::ofWidth(const QString &path, double width, QWidget *parent)
{
    return new SvgPicture(AppPicture{path, QSizeF(width, 0)}, parent);
}

void SvgPicture::setPicture(AppPicture picture)
{
    if (picture == m_picture)
        return;
    m_picture = std::move(picture);
    updateGeometry();
    update();
}

void SvgPicture::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

QSize SvgPicture::boxSize() const
{
    QSizeF box = m_picture.box;
    if (box.width() <= 0 || box.height() <= 0) {
        const QSizeF natural = pictureSize(m_picture.path);
        if (natural.isEmpty())
            return QSize(std::max(0, int(std::ceil(box.width()))), std::max(0, int(std::ceil(box.height()))));
        if (box.width() <= 0 && box.height() > 0)
            box.setWidth(box.height() * natural.width() / natural.height());
        else if (box.height() <= 0 && box.width() > 0)
            box.setHeight(box.width() * natural.height() / natural.width());
        else
            box = natural;
    }
    return QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

QSize SvgPicture::sizeHint() const
{
    return boxSize();
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    const QSize box = boxSize().boundedTo(size());
    if (box.isEmpty())
        return;
    QPainter painter(this);
    const QPixmap pixmap = renderPicture(m_picture.path, box, m_tint, devicePixelRatioF(), m_picture.stretch);
    painter.drawPixmap(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), pixmap);
}

} // namespace merrow
