#pragma once

#include "core/clock.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <chrono>
#include <optional>

namespace merrow {

class SnackBar;
class UrlLauncher;

// The overlay at the bottom of a window that shows snack bars, one at a time. One host per
// window, installed by whoever builds the window (the application root, a test) with its timers.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    // The host of `context`'s window, or none when nobody installed one there.
    static SnackBarHost *of(QWidget *context);
    // Creates the host of `window` with the given timers (the application root and tests do this).
    static SnackBarHost *install(QWidget *window, Timers &timers);

    // Marks `bar` (a navigation bar, an action bar at the foot of a page) as one the snack bars
    // never cover: while it is visible at the bottom of the window, they sit right above it, and the
    // page above it yields them room (an empty strip as high as the snack bar goes into the bar's
    // parent layout, just before the bar), so that no control of the page lies under them either.
    static void keepClear(QWidget *bar);

    SnackBar *current() const { return m_current; }
    // Dismisses the shown snack bar, if any.
    void dismissCurrent();

    // Shows `bar` in place of the current one; it hides after `duration`, or stays until dismissed
    // or replaced when there is none.
    void present(SnackBar *bar, std::optional<std::chrono::milliseconds> duration);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBarHost(QWidget *window, Timers &timers);
    void place();
    // The visible bar kept clear at the foot of the window, if any.
    QWidget *footBar(QWidget *window);
    // Makes the room before `bar` (none: no room anywhere) `height` pixels high.
    void yieldRoom(QWidget *bar, int height);

    Timers &m_timers;
    QPointer<SnackBar> m_current;
    QPointer<QWidget> m_room; // the room yielded to the shown snack bar
    Timer m_hideTimer;
};

// A link after a snack bar's text: `text` underlined, opening `url` with `launcher`.
struct SnackBarLink {
    QString url;
    QString text;
    UrlLauncher &launcher;
};

// A message bar fixed to the bottom edge of the window: the text (shown as given, plain text, long
// words wrapping anywhere), an optional underlined link text right after it, and an optional
// "Dismiss" action. Shown at once when constructed; the window's SnackBarHost owns it. It belongs
// to the page it was shown over (`context`): when that page goes away, so does the bar.
class SnackBar : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString text;
        std::optional<SnackBarLink> link;
        QColor backgroundColor;
        QColor textColor;
        std::optional<QColor> actionColor;
    };

    QString text() const { return m_content.text; }
    const Content &content() const { return m_content; }
    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    SnackBar(QWidget *context, bool autoHide, std::chrono::seconds duration, Content content);
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};

// An error message on dark red: 20 s, or until dismissed or replaced when autoHide is false.
class SnackBarAlert : public SnackBar {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds duration{20};
    SnackBarAlert(QWidget *context, QString text, bool autoHide = true,
                  std::optional<SnackBarLink> link = std::nullopt);
};

// An information message on light green for 4 s.
class SnackBarInfo : public SnackBar {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds duration{4};
    SnackBarInfo(QWidget *context, QString text);
};

} // namespace merrow
