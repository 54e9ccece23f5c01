#pragma once

#include <QColor>
#include <QWidget>

namespace merrow {

class UrlLauncher;

// An underlined link on one line, cut with an ellipsis when it has no room. The underline goes
// away while the pointer is over it; a tooltip shows the address; a click opens it.
class HyperlinkButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString text;
        QString url;
        QColor color;
        double fontSize = 14;
        UrlLauncher &launcher;
    };

    explicit HyperlinkButton(Params params, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString url() const { return m_url; }
    bool hovered() const { return m_hovered; }
    // The text as drawn at the current width.
    QString shownText() const;
    void setFontSize(double fontSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont linkFont() const;
    QString m_text;
    QString m_url;
    QColor m_color;
    UrlLauncher &m_launcher;
    double m_fontSize;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace merrow
