#pragma once

#include "platform/window_control.h"

#include <QPointer>

class QWidget;

namespace merrow {

// WindowControl over a top-level QWidget. One per window, owned by the window.
class QtWindowControl final : public WindowControl {
    Q_OBJECT
public:
    // The control of `window`, created on first use.
    static QtWindowControl &of(QWidget &window);

    void ensureInitialized() override;
    void setResizable(bool resizable) override;
    void waitUntilReadyToShow() override;
    bool isFullScreen() const override;
    void setFullScreen(bool fullScreen) override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    void restore() override;
    void setSize(QSize size) override;
    QSize size() const override;
    void setMinimumSize(QSize size) override;
    void setMaximumSize(QSize size) override;
    void setAlwaysOnTop(bool onTop) override;
    void setTitle(const QString &title) override;
    void show() override;
    void focus() override;
    void close() override;
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QtWindowControl(QWidget &window);

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_resizable = true;
};

} // namespace merrow
