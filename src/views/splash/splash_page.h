#pragma once

#include <QWidget>

class QSvgRenderer;

namespace merrow {

// Shown while the sign-in status is not known: the large logo over two soft green glows.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int logoWidth = 210;
    explicit SplashPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_logo;
};

} // namespace merrow
