#pragma once

#include <QObject>
#include <QSize>
#include <QString>

namespace merrow {

// Control of the program's main window. Window events arrive as signals; listeners connect with
// their own context object, so a listener never outlives its owner.
class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void ensureInitialized() = 0; // prepare the window facility
    virtual void setResizable(bool resizable) = 0;
    virtual void waitUntilReadyToShow() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;           // back from maximised or minimised
    virtual void setSize(QSize size) = 0; // logical pixels
    virtual QSize size() const = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setMaximumSize(QSize size) = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;

    // While set, the close button only reports closeRequested and the window stays open.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

Q_SIGNALS:
    void closeRequested();
    void resized(QSize size);
};

} // namespace merrow
