#pragma once

#include <QColor>
#include <QWidget>

namespace merrow {

class TrLabel;

// A full-width strip in `color` with a white icon and the translated text (wrapping) in white,
// centred; e.g. "No internet connection" with the "cloud_off" icon.
class TopNotification : public QWidget {
    Q_OBJECT
public:
    // `icon` is an interface icon name (AppIcons::icon).
    TopNotification(QString text, QString icon, QColor color, QWidget *parent = nullptr);
    TrLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    TrLabel *m_text;
};

} // namespace merrow
