#pragma once

#include "bloc/dialer/dialer_rules.h"
#include "core/clock.h"
#include "views/call_view_context.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QScrollArea;

namespace merrow {

class PhoneButton;

// The number field: typed and pasted text is cleaned and kept within the input limit; the keypad
// writes around both. Enter submits.
class NumTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumTextField(QWidget *parent = nullptr);

    // Shows `number` as the field's content without announcing it (it came from the controller).
    void setNumber(const QString &number);
    // The keypad's writing: appended as it is, neither cleaned nor limited.
    void appendKey(const QString &text);
    // Removes the last character; nothing when the field is empty.
    void eraseLast();
    void clearNumber();
    QAction *clearAction() const { return m_clear; }

Q_SIGNALS:
    // The whole content after every change the manager made.
    void numberChanged(const QString &number);
    void submitted();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void translate();
    // While the hint shows under the cursor, the text area leaves room for it on the right, so the
    // cursor stands just before the hint instead of in its middle.
    void makeRoomForHint();
    bool showsOwnHint() const;
    void edited(const QString &text);
    void changeTo(const QString &text);

    QString m_accepted; // the content after the last accepted change
    QAction *m_clear = nullptr;
};

// One round key of the keypad: its character in large type over its letters. A tap gives the
// character; holding it gives the long-press text instead.
class NumberButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kLongPress{500};

    NumberButton(DialerKey key, Timers &timers, QWidget *parent = nullptr);
    const DialerKey &key() const { return m_key; }
    void setSizes(double box, double characterSize, double lettersSize);
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const QString &character);
    void longPressed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DialerKey m_key;
    Timers &m_timers;
    Timer m_longPressTimer;
    bool m_longPressed = false;
    double m_box = 80;
    double m_characterSize = 32;
    double m_lettersSize = 10;
};

// The twelve keys in four rows of three.
class NumPad : public QWidget {
    Q_OBJECT
public:
    NumPad(Timers &timers, QWidget *parent = nullptr);
    // The key of `character`, or null.
    NumberButton *key(const QString &character) const;
    void applyWidth(double width);

Q_SIGNALS:
    void tapped(const QString &character);
    void longPressed(const QString &text);

private:
    QGridLayout *m_grid = nullptr;
    std::vector<NumberButton *> m_keys;
};

// The row under the keypad, by the active call: nothing while it rings in; else "Send SMS", call
// (or hang up while the active call is outgoing) and erase.
class NumPadControl : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> sendSms;
        std::function<void()> call;
        std::function<void()> hangUp;
        std::function<void()> erase;
    };
    explicit NumPadControl(Actions actions, QWidget *parent = nullptr);

    void render(DialerControls controls);
    void applyWidth(double width);
    DialerControls shown() const { return m_shown; }
    // The buttons of the row as shown now; null when not shown.
    QAbstractButton *smsButton() const;
    QAbstractButton *middleButton() const;
    QAbstractButton *eraseButton() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void translate();

    DialerControls m_shown = DialerControls::none;
    PhoneButton *m_sms = nullptr;
    PhoneButton *m_call = nullptr;
    PhoneButton *m_hangUp = nullptr;
    PhoneButton *m_erase = nullptr;
};

// The dialer page: the number field, the keypad and the control row, in a white scrollable column.
// The number lives in the main page's DialerBloc (reached through the context), so it survives page
// switches and is shared with the call screen's keypad. Calls, tones and hang-ups go to the call
// controller; the call screen and the SMS chat open through the context.
class DialerView : public QWidget {
    Q_OBJECT
public:
    DialerView(CallViewContext context, Timers &timers, QWidget *parent = nullptr);

    NumTextField *field() const { return m_field; }
    NumPad *numPad() const { return m_numPad; }
    NumPadControl *controls() const { return m_controls; }

    // Enter in the field, or the call button.
    void submit();
    void sendSms();

    // The whole keypad with its control row: a sheet that sizes itself by it shows every key
    // (a scroll area alone asks for a bounded guess).
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth(double width);
    void showStoredNumber();
    void numberChanged(const QString &number);
    void keyTapped(const QString &character);
    void hangUp();
    void renderControls();

    CallViewContext m_context;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    NumTextField *m_field = nullptr;
    NumPad *m_numPad = nullptr;
    NumPadControl *m_controls = nullptr;
};

} // namespace merrow
