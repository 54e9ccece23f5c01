#pragma once

#include "bloc/voip/voip_bloc.h"
#include "core/clock.h"
#include "views/call_view_context.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace merrow {

class PhoneButton;

// What every call bar works with: the session's controllers and navigation, and the clock for the
// durations. The calls carry the names the bars show.
struct CallBarContext {
    CallViewContext calls;
    TimeSource time;

    // Sends a call-control event to the call controller; nothing once the session has ended.
    template <class E>
    void send(E event) const
    {
        if (calls.voip)
            calls.voip->add(std::move(event));
    }
    // Whether the call screen is the current page (then a row switches calls without opening it).
    bool isCallViewCurrent() const;
    // Opens the call screen from the main page only: on a page over it, the screen is there already.
    void openCallViewFromMainPage(const QString &number) const;
};

// A one-line label that cuts its text with an ellipsis at a width limit.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    void setLimit(int pixels);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QString m_full;
    int m_limit = 0;
};

// One bar of the stack: a full-width strip in the call's colour, 60 pixels high, with a column of
// texts at the left and the buttons at the right. A tap anywhere off the buttons runs onTap.
class CallBarFrame : public QWidget {
    Q_OBJECT
public:
    explicit CallBarFrame(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    QHBoxLayout *row() const { return m_row; }
    // The text colour that reads on the current colour.
    QColor textColor() const;

    // The caller's name (large) over a second line (small), at the left; the row builds them.
    ElidedLabel *name() const { return m_name; }
    ElidedLabel *subtitle() const { return m_subtitle; }
    void addTextColumn(const char *name, const char *subtitle);
    // A label for the text column, in the bar's text colour.
    ElidedLabel *addText(QLayout *column, const char *name);
    // The round answer and hang-up buttons of the bars.
    PhoneButton *addAnswerButton(const char *name, std::function<void()> onPressed);
    PhoneButton *addHangUpButton(const char *name, std::function<void()> onPressed);
    // Text and button sizes that follow the window width; the name is cut at `nameLimit` pixels.
    void applySizes(double width, int nameLimit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PhoneButton *addButton(PhoneButton *button, const char *name, const QString &toolTip);

    QColor m_color;
    std::function<void()> m_onTap;
    QHBoxLayout *m_row = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_subtitle = nullptr;
    std::vector<PhoneButton *> m_buttons;
    std::vector<ElidedLabel *> m_texts;
};

// The held call's "Transfer": the forking-route icon over its caption, dark while it can be
// pressed and greyed out while it cannot.
class TransferCallButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TransferCallButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The colour it is drawn in now.
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};

} // namespace merrow
