#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace merrow {

// A spinning arc: the circular progress indicator of the program (green, stroke 4 by default).
// It turns only while it is visible.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressIndicator(QColor color = QColor::fromRgba(0xFF4BAE50), double strokeWidth = 4,
                                       int diameter = 36, QWidget *parent = nullptr);
    bool isSpinning() const;
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_stroke;
    int m_diameter;
    QVariantAnimation *m_animation;
};

// The loading view: a green circular progress indicator centred in the available space.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget *parent = nullptr);
};

} // namespace merrow
