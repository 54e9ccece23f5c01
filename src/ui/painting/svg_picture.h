#pragma once

#include "ui/painting/app_icons.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace merrow {

// Renders a picture of the assets (SVG, or PNG/ICO for pre-rendered ones) at `size` logical pixels
// and `devicePixelRatio`. With `tint` every opaque pixel takes that colour (monochrome icons).
// Keeps the aspect ratio inside `size` unless `stretch`. Results are cached; a missing or broken
// file gives a transparent pixmap.
QPixmap renderPicture(const QString &path, QSize size, std::optional<QColor> tint = std::nullopt,
                      qreal devicePixelRatio = 1.0, bool stretch = false);

// A monochrome interface icon (AppIcons::icon) in `color`, for buttons and actions.
QIcon tintedIcon(const QString &iconName, const QColor &color, int size = 24);

// The natural size of a picture (its SVG canvas or image size); empty when it can't be read.
QSizeF pictureSize(const QString &path);

// Shows one picture of the assets inside its box (see AppPicture).
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    explicit SvgPicture(AppPicture picture, QWidget *parent = nullptr);
    // A picture `width` logical pixels wide, its height from the aspect ratio.
    static SvgPicture *ofWidth(const QString &path, double width, QWidget *parent = nullptr);

    const AppPicture &picture() const { return m_picture; }
    void setPicture(AppPicture picture);
    // Draws the picture in one colour (monochrome icons).
    void setTint(std::optional<QColor> tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize boxSize() const;
    AppPicture m_picture;
    std::optional<QColor> m_tint;
};

} // namespace merrow
