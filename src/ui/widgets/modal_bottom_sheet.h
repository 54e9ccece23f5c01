#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace merrow {

// A sheet over the lower part of a window: a dim scrim over the whole window and, at the bottom,
// the content on a white panel with rounded top corners. A click on the scrim or Escape closes
// it, and so does the page it was opened from going away. It deletes itself (and the content)
// once closed, after emitting closed().
class ModalBottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The panel's height; without one, the content's size hint. Never above the window.
        std::optional<int> height;
        // Whether the panel may take the window's full height (else at most nine tenths of it,
        // so the scrim above it stays visible).
        bool fullHeight = false;
    };

    // Opens `content` in a sheet over the window of `context`.
    static ModalBottomSheet *open(QWidget *context, QWidget *content, Options options);
    static ModalBottomSheet *open(QWidget *context, QWidget *content) { return open(context, content, Options{}); }

    QWidget *content() const { return m_content; }
    QRect panelRect() const;
    bool isClosing() const { return m_closing; }
    // Closes the sheet (once); the owner's handlers see closed() before it is deleted.
    void dismiss();
    // Places the panel again after the content's wanted height changed (its size hint).
    void fitContent();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ModalBottomSheet(QWidget *window, QWidget *content, Options options);
    void place();

    QPointer<QWidget> m_content;
    Options m_options;
    bool m_closing = false;
};

} // namespace merrow
