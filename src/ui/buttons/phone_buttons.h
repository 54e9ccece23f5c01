#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace merrow {

// What a kind of round icon button is given: `PickUpPhone({.onPressed = answer, .size = 40})`.
// Sizes left out take the kind's defaults.
struct PhoneButtonParams {
    std::function<void()> onPressed;
    std::optional<double> size; // the square box
    std::optional<double> iconSize;
    std::optional<double> padding;
};

// A round icon button for call handling: a circle of `backgroundColor` inside a box of
// width x height, with `padding` on every side and the icon in `iconColor` at `iconSize`.
// Flat (no shadow); a press calls onPressed.
class PhoneButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString icon; // interface icon name (AppIcons::icon)
        // A picture of the assets (AppIcons::imagePath) drawn in its own colours in place of the icon.
        QString picture;
        QColor iconColor;
        QColor backgroundColor;
        double iconSize = 24;
        double padding = 0;
        double width = 58;
        double height = 58;
    };

    struct Params {
        std::function<void()> onPressed;
        Look look;
    };

    explicit PhoneButton(Params params, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    // Screens that follow the window width pass new sizes here.
    void setBox(double width, double height);
    void setIconSize(double iconSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void press();
    Look m_look;
    std::function<void()> m_onPressed;
};

// Answer in the call bars: green receiver on white, icon 25, box `size` (getSizeCallingBtn; 40).
class PickUpPhone : public PhoneButton {
    Q_OBJECT
public:
    explicit PickUpPhone(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Hang up in the call bars: red receiver on white, icon 25, box `size` (getSizeCallingBtn; 40).
class PutDownPhone : public PhoneButton {
    Q_OBJECT
public:
    explicit PutDownPhone(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Answer on the call screen, call key of the dialer: white receiver on green, icon 30,
// box `size` (getButtonSizeDialPad; 80), padding 0.
class PickUpPhoneBig : public PhoneButton {
    Q_OBJECT
public:
    explicit PickUpPhoneBig(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Hang-up key of the dialer: white receiver on red, icon 30, padding 18, box `size` (80).
class PutDownPhoneBig : public PhoneButton {
    Q_OBJECT
public:
    explicit PutDownPhoneBig(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Call-screen control "Dialer": dial pad, 58 x 58.
class DialpadButton : public PhoneButton {
    Q_OBJECT
public:
    explicit DialpadButton(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Call-screen control "New call": add call, 58 x 58.
class NewCallButton : public PhoneButton {
    Q_OBJECT
public:
    explicit NewCallButton(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Call-screen control "Create contact": person add, 58 x 58.
class CreateContactButton : public PhoneButton {
    Q_OBJECT
public:
    explicit CreateContactButton(PhoneButtonParams params, QWidget *parent = nullptr);
};

// Dialer "Delete symbol": grey outlined backspace at `iconSize` (getSizeDialerControlBtn; 32),
// padding 18, box `size` (getButtonSizeDialPad; 80).
class ErasePhoneNumber : public PhoneButton {
    Q_OBJECT
public:
    explicit ErasePhoneNumber(PhoneButtonParams params, QWidget *parent = nullptr);
};

// The round "Send SMS" button of the dialer and the call screen: the SMS picture, 35 wide at most,
// on a circle of `backgroundColor` inside a box of width x height with `padding` on every side.
struct SmsNumberParams {
    std::function<void()> onPressed;
    QColor backgroundColor = Qt::white;
    double padding = 0;
    double height = 32;
    double width = 32;
};
class SmsNumber : public PhoneButton {
    Q_OBJECT
public:
    explicit SmsNumber(SmsNumberParams params, QWidget *parent = nullptr);
};

} // namespace merrow
